import { Show } from "solid-js";
import type { TabViewProps } from "../../tabs/views";
import { Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { ObjectLink } from "../../detail/ObjectLink";
import { KindPage } from "../clusterKindPage";
import { SelectorFields } from "./PolicyView";
import { Badges, MatchRules } from "./RuleTables";
import { ADMISSION_API, paramRefText, validationActionColors, type BindingSpec } from "./rows";

// The page of a mutating or validating policy binding.
export function bindingView(kind: "MutatingAdmissionPolicyBinding" | "ValidatingAdmissionPolicyBinding") {
  const validating = kind === "ValidatingAdmissionPolicyBinding";
  const policyKind = kind.replace(/Binding$/, "");
  return (props: TabViewProps) => (
    <KindPage
      view={props}
      apiVersion={ADMISSION_API}
      kind={kind}
      overview={({ object, ref }) => {
        const spec = () => (object.spec ?? {}) as BindingSpec;
        return (
          <FieldGrid>
            <Field name="Policy Name">
              <Show when={spec().policyName}>{(name) => <ObjectLink to={{ context: ref.context, apiVersion: ADMISSION_API, kind: policyKind, name: name() }} />}</Show>
            </Field>
            <Show when={validating}>
              <Field name="Validation Actions">
                <Badges values={(spec().validationActions ?? []).map(String)} colors={validationActionColors} />
              </Field>
            </Show>
            <Field name="Param Ref">{paramRefText(spec().paramRef)}</Field>
            <SelectorFields match={spec().matchResources} />
            <SubTitle name="Matching" />
            <div class="col-span-full">
              <MatchRules match={spec().matchResources} empty="No match resources rules configured." />
            </div>
          </FieldGrid>
        );
      }}
    />
  );
}
