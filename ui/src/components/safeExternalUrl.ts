// The address of a host and path taken from a cluster object, or undefined
// when it is not one the browser should be sent to: only http and https, the
// host exactly as given (no user info, no wildcard), parsed by `URL` rather
// than joined as text.
export function safeExternalUrl(scheme: string, host: string, path = "/"): string | undefined {
  if (scheme !== "http" && scheme !== "https") return undefined;
  if (host === "" || host.includes("*")) return undefined;
  let url: URL;
  try {
    url = new URL(`${scheme}://${host}${path.startsWith("/") ? path : `/${path}`}`);
  } catch {
    return undefined;
  }
  if (url.protocol !== `${scheme}:` || url.username !== "" || url.password !== "") return undefined;
  if (url.host !== host.toLowerCase()) return undefined;
  return url.href;
}
