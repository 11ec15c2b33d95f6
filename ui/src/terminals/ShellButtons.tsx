import { Button } from "../components/Button";
import { resourceCache, type ObjectRef } from "../watch";
import { openPodDebug } from "./debugDialogs";
import { containerRunning, nodeOsOf, startPodAttach, startPodShell, type PodTarget } from "./shells";

// The buttons of a container's card: each needs the container running.
export function ContainerShellButtons(props: { pod: ObjectRef; container: string }) {
  const target = (): PodTarget => ({
    context: props.pod.context,
    namespace: props.pod.namespace,
    podName: props.pod.name,
    containerName: props.container,
  });
  const running = () => containerRunning(resourceCache().get(props.pod), props.container);
  const cls = "rounded px-2 py-0.5 text-xs bg-base-300 disabled:opacity-40";
  return (
    <div class="flex gap-1">
      <Button class={cls} disabled={!running()} onClick={() => openPodDebug(target())}>Start Debug</Button>
      <Button class={cls} disabled={!running()} onClick={() => startPodShell(target(), nodeOsOf(resourceCache().get(props.pod)))}>
        Open Shell
      </Button>
      <Button class={cls} disabled={!running()} onClick={() => startPodAttach(target())}>Attach</Button>
    </div>
  );
}
