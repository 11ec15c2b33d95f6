// Small kubeconfig files for browser tests, beside the fake API server's own.
//
//   await writeKubeconfig(path, contexts)
//     contexts: [{ name, namespace?, order?, tags?, iconUrl?, server?, token? }]
//     Each context has a cluster and a user of its own name. Without `server` the
//     context uses the fake's cluster "fake" and user "fake-token" from the
//     fake's file (so that file must come first in KUBECONFIG); with `server`
//     (an EKS-like address, a closed local port ...) it gets its own cluster,
//     skipping TLS checks, and a user with `token` (default "wrong-token").
import { writeFile } from "node:fs/promises";

const quote = (text) => JSON.stringify(String(text));

export function kubeconfigText(contexts) {
  const clusters = [];
  const users = [];
  const entries = [];
  for (const c of contexts) {
    let cluster = "fake";
    let user = "fake-token";
    if (c.server) {
      cluster = `${c.name}-cluster`;
      user = `${c.name}-user`;
      clusters.push(`- name: ${quote(cluster)}\n  cluster:\n    server: ${quote(c.server)}\n    insecure-skip-tls-verify: true`);
      users.push(`- name: ${quote(user)}\n  user:\n    token: ${quote(c.token ?? "wrong-token")}`);
    }
    const lines = [`- name: ${quote(c.name)}`, "  context:", `    cluster: ${quote(cluster)}`, `    user: ${quote(user)}`];
    if (c.namespace) lines.push(`    namespace: ${quote(c.namespace)}`);
    if (c.order !== undefined || c.tags || c.iconUrl) {
      lines.push("    extensions:", "    - name: tessaryn", "      extension:");
      if (c.order !== undefined) lines.push(`        order: ${Number(c.order)}`);
      if (c.tags) lines.push(`        tags: [${c.tags.map(quote).join(", ")}]`);
      if (c.iconUrl) lines.push(`        icon-url: ${quote(c.iconUrl)}`);
    }
    entries.push(lines.join("\n"));
  }
  const list = (items) => (items.length ? `\n${items.join("\n")}` : " []");
  return `apiVersion: v1\nkind: Config\nclusters:${list(clusters)}\nusers:${list(users)}\ncontexts:${list(entries)}\n`;
}

export async function writeKubeconfig(path, contexts) {
  await writeFile(path, kubeconfigText(contexts), { mode: 0o600 });
  return path;
}
