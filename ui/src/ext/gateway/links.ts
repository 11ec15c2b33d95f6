import { safeExternalUrl } from "../../components/safeExternalUrl";

// A route address as shown, and its link when it is one to open: never for a
// regular-expression path or a host the browser should not be sent to
// (wildcards, user info, anything `URL` reads differently).
export function routeAddress(hostname: string, path: string, pathType?: string): { text: string; href?: string } {
  const shown = `https://${hostname}${path}`;
  if (pathType === "RegularExpression") return { text: shown };
  return { text: shown, href: safeExternalUrl("https", hostname, path) };
}

