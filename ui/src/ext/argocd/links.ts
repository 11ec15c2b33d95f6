import { safeExternalUrl } from "../../components/safeExternalUrl";

// Addresses found in an application (its info entries, external URLs and
// repositories) become links only as http or https with a host; the user
// info of an address is dropped, never shown or followed.
function parsed(address: string): URL | undefined {
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    return undefined;
  }
  if ((url.protocol !== "http:" && url.protocol !== "https:") || url.hostname === "") return undefined;
  return url;
}

export function outsideLink(address: string): string | undefined {
  const url = parsed(address);
  if (!url) return undefined;
  return safeExternalUrl(url.protocol.slice(0, -1), url.host, `${url.pathname}${url.search}${url.hash}`);
}

type Service = "github" | "gitlab" | "bitbucket" | "azure" | "gitea";

function serviceOf(hostname: string): Service | undefined {
  if (hostname === "github.com" || hostname === "www.github.com") return "github";
  if (hostname === "bitbucket.org" || hostname === "www.bitbucket.org") return "bitbucket";
  if (hostname === "dev.azure.com" || hostname.endsWith(".visualstudio.com")) return "azure";
  if (hostname.includes("gitlab")) return "gitlab";
  if (hostname.includes("gitea") || hostname.includes("forgejo")) return "gitea";
  return undefined;
}

// A revision as path segments, each encoded; a dot segment would step out of
// the repository's path, so such a revision has no link.
function revisionPath(revision: string): string | undefined {
  const segments = revision.split("/");
  if (segments.some((s) => s === "" || /^(\.|%2e)+$/i.test(s))) return undefined;
  return segments.map(encodeURIComponent).join("/");
}

// The repository's address without ".git" and trailing slashes, in any order they follow each other.
function repositoryBase(repoURL: string): string {
  let base = repoURL.trim();
  for (;;) {
    const next = base.replace(/\/+$/, "").replace(/\.git$/, "");
    if (next === base) return base;
    base = next;
  }
}

// The page of a revision in the web interface of the repository's hosting
// service, on the repository's own host; none for an unknown service.
export function revisionLink(repoURL: string | undefined, revision: string | undefined): string | undefined {
  if (!repoURL || !revision) return undefined;
  const url = parsed(repositoryBase(repoURL));
  if (!url) return undefined;
  const service = serviceOf(url.hostname.toLowerCase());
  if (!service) return undefined;
  const repo = url.pathname.replace(/\/+$/, "");
  const scheme = url.protocol.slice(0, -1);
  if (service === "azure") return safeExternalUrl(scheme, url.host, `${repo}?version=GT${encodeURIComponent(revision)}`);
  const path = revisionPath(revision);
  if (path === undefined) return undefined;
  const tail =
    service === "github" ? `/tree/${path}`
    : service === "gitlab" ? `/-/tree/${path}`
    : service === "bitbucket" ? `/src/${path}`
    : /^[0-9a-f]{7,40}$/i.test(revision) ? `/src/commit/${path}`
    : `/src/branch/${path}`;
  return safeExternalUrl(scheme, url.host, `${repo}${tail}`);
}
