import { safeExternalUrl } from "../../components/safeExternalUrl";

// A repository address the user may open in the browser: http or https with a
// host, any credentials written into it left out. Every other address (ssh,
// "git@host:path", oci, file) is shown as text.
export function repositoryHref(address: string): string | undefined {
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    return undefined;
  }
  const scheme = url.protocol.slice(0, -1);
  return safeExternalUrl(scheme, url.host, `${url.pathname}${url.search}${url.hash}`);
}
