// The picture of a display group of custom kinds.

interface IconChoice {
  // An image to load; on failure the generic icon shows.
  url?: string;
  // A built-in icon's name.
  builtin?: string;
}

// API-group endings with a built-in icon.
const BUILTIN_CRD_ICONS: Record<string, string> = {
  "argoproj.io": "argo",
  "cert-manager.io": "certificate",
  "fluxcd.io": "flux",
  "istio.io": "mesh",
  "karpenter.sh": "nodes",
  "keda.sh": "scale",
  "knative.dev": "serverless",
  "x-k8s.io": "cluster",
  "coreos.com": "monitoring",
  "monitoring.coreos.com": "monitoring",
  "k8s.io": "cluster",
  "gateway.networking.k8s.io": "gateway",
  "external-secrets.io": "secret",
  "crossplane.io": "cloud",
};

// Only addresses that cannot reach into the machine or a local service.
function usableIconUrl(url: string | undefined): string | undefined {
  if (!url) return undefined;
  return url.startsWith("https:") || url.startsWith("data:image/") ? url : undefined;
}

function builtinOf(group: string): string | undefined {
  const end = group.split(".").slice(-2).join(".");
  return BUILTIN_CRD_ICONS[group] ?? BUILTIN_CRD_ICONS[end];
}

function iconServiceUrl(service: string, group: string): string {
  const u = new URL("/favicons", service);
  u.searchParams.set("d", group);
  return u.toString();
}

export function crdIconChoice(group: string, iconUrls: (string | undefined)[], useServerIcons: boolean, service: string): IconChoice {
  const given = iconUrls.map(usableIconUrl).find((u) => u !== undefined);
  if (given) return { url: given };
  const builtin = builtinOf(group);
  if (useServerIcons) return builtin ? { builtin } : { url: iconServiceUrl(service, group) };
  return { builtin: builtin ?? "generic" };
}
