import { For, Show } from "solid-js";
import type { TabViewProps } from "../../tabs/views";
import { Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { ObjectLink } from "../../detail/ObjectLink";
import { useCustomResources } from "../../customresources/useCustomResources";
import { KindPage } from "../clusterKindPage";
import { CelExpression } from "./CelExpression";
import { Badges, hasSelector, MatchRules, RuleTable, SelectorView } from "./RuleTables";
import { ADMISSION_API, failurePolicyColors, type MatchResources, type PolicySpec } from "./rows";

function ParamKind(props: { context: string; paramKind: PolicySpec["paramKind"] }) {
  const custom = useCustomResources();
  const found = () => {
    const apiVersion = props.paramKind?.apiVersion ?? "";
    const [group, version] = apiVersion.includes("/") ? apiVersion.split("/") : ["", apiVersion];
    return props.paramKind?.kind ? custom.getCustomResource(group, version, props.paramKind.kind) : undefined;
  };
  return (
    <Show when={found()} fallback={props.paramKind?.kind || "-"}>
      {(f) => (
        <ObjectLink to={{ context: f().context, apiVersion: "apiextensions.k8s.io/v1", kind: "CustomResourceDefinition", name: f().entry.name }} text={props.paramKind?.kind} />
      )}
    </Show>
  );
}

export function SelectorFields(props: { match: MatchResources | undefined }) {
  return (
    <>
      <Show when={hasSelector(props.match?.namespaceSelector)}>
        <Field name="Namespace Selector" span={2}>
          <SelectorView selector={props.match?.namespaceSelector} />
        </Field>
      </Show>
      <Show when={hasSelector(props.match?.objectSelector)}>
        <Field name="Object Selector" span={2}>
          <SelectorView selector={props.match?.objectSelector} />
        </Field>
      </Show>
    </>
  );
}

// The page of a mutating or validating admission policy.
export function policyView(kind: "MutatingAdmissionPolicy" | "ValidatingAdmissionPolicy") {
  const mutating = kind === "MutatingAdmissionPolicy";
  return (props: TabViewProps) => (
    <KindPage
      view={props}
      apiVersion={ADMISSION_API}
      kind={kind}
      overview={({ object, ref }) => {
        const spec = () => (object.spec ?? {}) as PolicySpec;
        return (
          <FieldGrid>
            <Field name="Failure Policy">
              <Show when={spec().failurePolicy}>{(p) => <Badges values={[p()]} colors={failurePolicyColors} />}</Show>
            </Field>
            <Show when={mutating}>
              <Field name="Reinvocation Policy">{spec().reinvocationPolicy}</Field>
            </Show>
            <Field name="Param Kind">
              <ParamKind context={ref.context} paramKind={spec().paramKind} />
            </Field>
            <Show when={(spec().variables ?? []).length > 0}>
              <Field name="Variables" span={4}>
                <For each={spec().variables}>
                  {(v) => (
                    <div class="flex items-baseline gap-1 font-mono text-xs">
                      <span>{`${v.name ?? ""} =`}</span>
                      <CelExpression expression={v.expression} />
                    </div>
                  )}
                </For>
              </Field>
            </Show>
            <SelectorFields match={spec().matchConstraints} />
            <SubTitle name="Matching" />
            <div class="col-span-full flex flex-col gap-2">
              <div class="text-xs text-muted">Constraints</div>
              <MatchRules match={spec().matchConstraints} empty="No match constraints rules configured." />
              <div class="text-xs text-muted">Conditions</div>
              <RuleTable
                headers={["Name", "Expression"]}
                rows={spec().matchConditions ?? []}
                empty="No match conditions rules configured."
                cells={(c) => [c.name ?? "", <CelExpression expression={c.expression} />]}
              />
            </div>
            <Show
              when={mutating}
              fallback={
                <>
                  <SubTitle name="Validations" />
                  <div class="col-span-full">
                    <RuleTable
                      testId="validations"
                      headers={["Expression", "Reason", "Message", "Message Expression"]}
                      rows={spec().validations ?? []}
                      empty="No validations configured."
                      cells={(v) => [<CelExpression expression={v.expression} />, v.reason ?? "-", v.message ?? "-", v.messageExpression ? <CelExpression expression={v.messageExpression} /> : "-"]}
                    />
                  </div>
                </>
              }
            >
              <SubTitle name="Mutations" />
              <div class="col-span-full">
                <RuleTable
                  headers={["Patch Type", "Expression"]}
                  rows={spec().mutations ?? []}
                  empty="No mutations configured."
                  cells={(m) => [m.patchType ?? "-", <CelExpression expression={m.applyConfiguration?.expression ?? m.jsonPatch?.expression} />]}
                />
              </div>
            </Show>
          </FieldGrid>
        );
      }}
    />
  );
}
