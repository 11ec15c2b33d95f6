// Small kubeconfig files for browser tests, beside the fake API server's own.
//
//   await writeKubeconfig(path, contexts)
//     contexts: [{ name, namespace?, order?, tags?, iconUrl?, server?, token?, fake? }]
//     Each context has a cluster and a user of its own name. Without `server` the
//     context uses the fake's cluster and token user (`fake`: the fake's context
//     prefix, default "fake": cluster "fake", user "fake-token") from the
//     fake's file (so that file must come first in KUBECONFIG); with `server`
//     (an EKS-like address, a closed local port ...) it gets its own cluster,
//     skipping TLS checks, and a user with `token` (default "wrong-token").
//
//   mergeKubeconfigTexts(texts) -> one kubeconfig with the clusters, users and
//     contexts of each (block lists, as the fake writes them); the current context
//     is the first text's.
import { writeFile } from "node:fs/promises";

const quote = (text) => JSON.stringify(String(text));

export function kubeconfigText(contexts) {
  const clusters = [];
  const users = [];
  const entries = [];
  for (const c of contexts) {
    let cluster = c.fake ?? "fake";
    let user = `${cluster}-token`;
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

export function mergeKubeconfigTexts(texts) {
  const lists = { clusters: [], users: [], contexts: [] };
  let current;
  for (const text of texts) {
    let section = "";
    for (const line of text.split("\n")) {
      const top = /^([A-Za-z-]+):\s*(.*)$/.exec(line);
      if (top) {
        section = top[1];
        if (section === "current-context" && current === undefined) current = top[2];
        continue;
      }
      if (section in lists && line.trim() !== "") lists[section].push(line);
    }
  }
  const list = (lines) => (lines.length ? `\n${lines.join("\n")}` : " []");
  const head = `apiVersion: v1\nkind: Config\nclusters:${list(lists.clusters)}\nusers:${list(lists.users)}\n`;
  return `${head}contexts:${list(lists.contexts)}\n${current ? `current-context: ${current}\n` : ""}`;
}
