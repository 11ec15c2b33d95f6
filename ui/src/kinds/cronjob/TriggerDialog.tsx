import { createMemo, createSignal, Show, Suspense } from "solid-js";
import { parse } from "yaml";
import { createResource, errorText, notify } from "../../command";
import { Button } from "../../components/Button";
import { Modal } from "../../components/Modal";
import { mountAtRoot } from "../../components/rootDialogs";
import { CodeEditor } from "../../editor";
import { resourceCache, type ObjectRef } from "../../watch";
import { jobFromCronJob, jobYaml, manualJobName } from "./trigger";

const [request, setRequest] = createSignal<ObjectRef>();
export const openTrigger = (ref: ObjectRef) => setRequest(ref);

type Built = { job: Record<string, unknown> } | { error: string };

function yamlError(e: unknown): string {
  return e instanceof Error && e.message ? e.message : "Unable to parse YAML";
}

function TriggerForm(props: { cronJob: ObjectRef; close: () => void }) {
  const [name, setName] = createSignal(manualJobName(props.cronJob.name));
  const [editing, setEditing] = createSignal(false);
  const [typed, setTyped] = createSignal("");
  const cached = () => resourceCache().get({ ...props.cronJob, apiVersion: "batch/v1", kind: "CronJob" });
  const built = createMemo<Built>(() => {
    if (editing()) {
      try {
        const doc: unknown = parse(typed());
        if (doc === null || typeof doc !== "object" || Array.isArray(doc)) return { error: "Unable to parse YAML" };
        return { job: doc as Record<string, unknown> };
      } catch (e) {
        return { error: yamlError(e) };
      }
    }
    const cronJob = cached();
    return cronJob ? { job: jobFromCronJob(cronJob, name()) } : { error: "CronJob not found" };
  });
  const toggleYaml = () => {
    if (!editing()) {
      const b = built();
      setTyped("job" in b ? jobYaml(b.job) : "");
    }
    setEditing(!editing());
  };
  const jobName = () => {
    const b = built();
    return "job" in b ? String((b.job.metadata as { name?: unknown } | undefined)?.name ?? "") : "";
  };
  const create = async () => {
    const b = built();
    if (!("job" in b)) return;
    const job = b.job;
    try {
      await createResource({
        context: props.cronJob.context,
        apiVersion: String(job.apiVersion ?? "batch/v1"),
        kind: String(job.kind ?? "Job"),
        namespace: props.cronJob.namespace ?? "",
        content: jobYaml(job),
      });
      notify.success("Success!", `Job ${jobName()} created.`);
      props.close();
    } catch (e) {
      notify.error("Create Job Failed", errorText(e));
    }
  };
  return (
    <Modal
      title={`${props.cronJob.namespace}/${props.cronJob.name}`}
      subtitle={`${props.cronJob.context} / CronJob`}
      size={editing() ? "large" : "default"}
      onClose={props.close}
      note={
        <button class="text-accent hover:underline" onClick={toggleYaml}>
          {editing() ? "Hide YAML" : "Edit YAML"}
        </button>
      }
      actions={
        <Button class="rounded bg-accent px-3 py-1 text-sm text-white disabled:opacity-50" disabled={jobName() === "" || "error" in built()} shortcut={["Meta", "Enter"]} onClick={create}>
          Create Job
        </Button>
      }
    >
      <div data-testid="trigger-dialog">
        <Show
          when={editing()}
          fallback={
            <label class="flex flex-col gap-1 text-sm">
              <span class="text-xs text-muted">Job Name</span>
              <input class="rounded bg-base-300 px-2 py-1 font-mono" aria-label="Job Name" value={name()} onInput={(e) => setName(e.currentTarget.value)} />
            </label>
          }
        >
          <div class="h-96 overflow-hidden rounded border border-line" data-testid="trigger-editor">
            <Suspense>
              <CodeEditor value={typed()} lineNumbers onChange={setTyped} testId="trigger-yaml" />
            </Suspense>
          </div>
        </Show>
        <Show when={"error" in built() ? (built() as { error: string }).error : undefined}>
          {(message) => (
            <div class="mt-2 text-sm text-status-error" data-testid="yaml-error">
              <div class="font-semibold">YAML Error</div>
              <div class="text-xs break-words">{message()}</div>
            </div>
          )}
        </Show>
      </div>
    </Modal>
  );
}

// Starts a CronJob's job by hand.
function TriggerDialog() {
  return <Show when={request()} keyed>{(ref) => <TriggerForm cronJob={ref} close={() => setRequest(undefined)} />}</Show>;
}

mountAtRoot(TriggerDialog);
