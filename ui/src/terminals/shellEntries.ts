import { IconBug, IconPlugConnected, IconTerminal2 } from "@tabler/icons-solidjs";
import type { MenuItem } from "../menus/entries";
import { resourceCache, type ObjectRef } from "../watch";
import { openNodeDebug, openPodDebug } from "./debugDialogs";
import { containerNames, nodeOsOf, startNodeShell, startPodAttach, startPodShell, type PodTarget } from "./shells";

const podTarget = (ref: ObjectRef, containerName: string): PodTarget => ({
  context: ref.context,
  namespace: ref.namespace,
  podName: ref.name,
  containerName,
});

// An entry acting on the pod's one container, or a submenu of its containers.
function perContainer(label: string, icon: MenuItem["icon"], containers: string[], act: (container: string) => void): MenuItem {
  if (containers.length === 1) return { label, icon, onSelect: () => act(containers[0]) };
  return { label, icon, onSelect: () => {}, submenu: containers.map((c) => ({ label: c, onSelect: () => act(c) })) };
}

// "Shell", "Attach" and "Debug" of a pod's row menu, after "Logs".
export function podShellEntries(ref: ObjectRef): MenuItem[] {
  const pod = resourceCache().get(ref);
  const containers = containerNames(pod);
  const shell = (c: string) => void startPodShell(podTarget(ref, c), nodeOsOf(resourceCache().get(ref)));
  return [
    perContainer("Shell", IconTerminal2, containers, shell),
    perContainer("Attach", IconPlugConnected, containers, (c) => void startPodAttach(podTarget(ref, c))),
    perContainer("Debug", IconBug, containers, (c) => openPodDebug(podTarget(ref, c))),
  ];
}

// "Shell" and "Debug" of a node's row menu.
export function nodeShellEntries(context: string, nodeName: string): MenuItem[] {
  return [
    { label: "Shell", icon: IconTerminal2, onSelect: () => void startNodeShell(context, nodeName) },
    { label: "Debug", icon: IconBug, onSelect: () => openNodeDebug(context, nodeName) },
  ];
}
