// Small kubeconfig files for browser tests, beside the fake API server's own.
//
//   await writeKubeconfig(path, contexts)
//     contexts: [{ name, namespace?, order?, tags?, iconUrl?, server?, token?, exec?, fake? }]
//     Each context has a cluster and a user of its own name. Without `server` the
//     context uses the fake's cluster and token user (`fake`: the fake's context
//     prefix, default "fake": cluster "fake", user "fake-token") from the
//     fake's file (so that file must come first in KUBECONFIG); with `server`
//     (an EKS-like address, a closed local port ...) it gets its own cluster,
//     skipping TLS checks, and a user with `token` (default "wrong-token"), or
//     with `exec` ({ command, args?, env? }) a credential plugin instead.
//
//   const stubs = await signInStubs(dir, { server, token, contexts })
//     A kubeconfig whose contexts reach the fake at `server` through the sign-in
//     stubs of fixtures/: contexts [{ name, plugin: "gcloud" | "kubelogin" }],
//     the first through gke-gcloud-auth-plugin (gcloud beside it signs in), the
//     other through kubelogin's device-code login. Each context's plugin fails
//     (9002) until its login is done, then gives `token` (the fake's).
//     stubs.kubeconfig     its path (in dir)
//     stubs.state(context) the context's stub state directory (in dir)
//     await stubs.signIn(context)          the context's login is done
//     await stubs.gcloudSucceeds(context)  its next "gcloud auth login --brief" signs
//                                          in at once instead of waiting for a browser
//     await stubs.pluginRuns(context)      how often its plugin ran
//
//   mergeKubeconfigTexts(texts) -> one kubeconfig with the clusters, users and
//     contexts of each (block lists, as the fake writes them); the current context
//     is the first text's.
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const FIXTURES = resolve(dirname(fileURLToPath(import.meta.url)), "fixtures");

const quote = (text) => JSON.stringify(String(text));

function execLines({ command, args = [], env = {} }) {
  const lines = ["    exec:", "      apiVersion: client.authentication.k8s.io/v1", `      command: ${quote(command)}`];
  lines.push(`      args: [${args.map(quote).join(", ")}]`);
  lines.push("      interactiveMode: IfAvailable");
  const entries = Object.entries(env);
  if (entries.length) lines.push("      env:", ...entries.map(([k, v]) => `      - name: ${quote(k)}\n        value: ${quote(v)}`));
  return lines.join("\n");
}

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
      users.push(`- name: ${quote(user)}\n  user:\n${c.exec ? execLines(c.exec) : `    token: ${quote(c.token ?? "wrong-token")}`}`);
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

const STUB_PLUGINS = {
  gcloud: { command: "gke-gcloud-auth-plugin", args: [] },
  kubelogin: {
    command: "kubelogin",
    args: ["get-token", "--login", "devicecode", "--server-id", "stub-server", "--client-id", "stub-client", "--tenant-id", "stub-tenant"],
  },
};

export async function signInStubs(dir, { server, token, contexts }) {
  const root = join(dir, "signin-state");
  const state = (context) => join(root, context);
  const entries = [];
  for (const c of contexts) {
    const plugin = STUB_PLUGINS[c.plugin];
    if (!plugin) throw new Error(`no sign-in stub ${c.plugin}`);
    await mkdir(state(c.name), { recursive: true });
    const env = { STUB_STATE_DIR: state(c.name), STUB_TOKEN: token };
    entries.push({ name: c.name, server, exec: { command: join(FIXTURES, plugin.command), args: plugin.args, env } });
  }
  const kubeconfig = await writeKubeconfig(join(dir, "signin-kubeconfig.yaml"), entries);
  return {
    kubeconfig,
    state,
    signIn: (context) => writeFile(join(state(context), "signed-in"), ""),
    gcloudSucceeds: (context) => writeFile(join(state(context), "gcloud-succeeds"), ""),
    async pluginRuns(context) {
      const text = await readFile(join(state(context), "plugin-runs"), "utf8").catch(() => "");
      return text.split("\n").filter(Boolean).length;
    },
  };
}
