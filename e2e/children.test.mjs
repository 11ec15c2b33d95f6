// What the application's children inherit. While a window, the watches of a
// list, a port forward with a connection in it and the cluster connections are
// open, a helm run holds its standard streams and nothing else, and every
// descriptor of the application beyond them is close-on-exec.
import assert from "node:assert/strict";
import { chmod, mkdtemp, readdir, readFile, readlink, rm, writeFile } from "node:fs/promises";
import { connect, createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { freePort, invoke, useApp } from "./harness.mjs";

const stubs = await mkdtemp(join(tmpdir(), "tessaryn-children-"));
const listing = join(stubs, "helm-fds");
const parent = join(stubs, "parent");
// ls runs as a child of the stand-in and sees what helm was given.
await writeFile(
  join(stubs, "helm"),
  `#!/bin/sh\nls -l /proc/self/fd > '${listing}.part' && mv '${listing}.part' '${listing}'\necho $PPID > '${parent}'\n`,
);
await chmod(join(stubs, "helm"), 0o755);

const env = useApp({
  cluster: true,
  env: { PATH: `${stubs}:${process.env.PATH}` },
  homeFiles: { ".profile": `export PATH="${stubs}:$PATH"\n` },
});

let server;
let port;
const held = [];
before(async () => {
  server = createServer((socket) => socket.on("data", (d) => socket.write(d)));
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  port = server.address().port;
});
after(async () => {
  for (const s of held) s.destroy();
  server?.close();
  await rm(stubs, { recursive: true, force: true });
});

const at = (path) => `${env.app.origin}${path}#key=${env.app.key}`;

// "N -> what" for each descriptor of an `ls -l /proc/self/fd`, ls's own directory left out.
function listed(text) {
  const out = new Map();
  for (const line of text.split("\n")) {
    const m = / (\d+) -> (.*)$/.exec(line);
    if (m && !/^\/proc\/\d+\/fd$/.test(m[2])) out.set(Number(m[1]), m[2]);
  }
  return out;
}

// An echo through the forward, on a connection that stays open.
async function openForwardedConnection(localPort) {
  const socket = connect(localPort, "127.0.0.1");
  held.push(socket);
  const echoed = new Promise((resolve, reject) => {
    socket.once("data", (d) => resolve(String(d)));
    socket.once("error", reject);
  });
  socket.write("ping");
  assert.equal(await echoed, "ping");
}

test("a helm run holds only its standard streams, and the application's descriptors are close-on-exec", async () => {
  await env.cluster.control("POST", "/_fake/objects", [
    {
      apiVersion: "v1",
      kind: "Pod",
      metadata: { name: "web-1", namespace: "default" },
      spec: { containers: [{ name: "app", image: "x", ports: [{ containerPort: port }] }] },
      status: { phase: "Running" },
    },
  ]);
  const page = await env.browser.open(at("/explore/fake-token?path=/v1/Pod"));
  await page.locator("[data-testid=resource-table] [role=cell][data-column=name]", { hasText: /^web-1$/ }).first().waitFor();
  const localPort = await freePort();
  await invoke(page, "start_portforward", {
    id: "held",
    context: "fake-token",
    kind: "Pod",
    namespace: "default",
    resourceName: "web-1",
    labelSelector: "",
    targetPort: String(port),
    localPort,
  });
  await openForwardedConnection(localPort);

  await invoke(page, "rollback_helm_release", { context: "fake-token", namespace: "default", name: "web", revision: 1 });
  const helm = listed(await readFile(listing, "utf8"));
  assert.deepEqual([...helm.keys()], [0, 1, 2], `helm was given ${JSON.stringify([...helm])}`);

  // What the application was given by whoever started it is not its own: the
  // descriptors this test runner holds too.
  const inherited = new Set();
  for (const name of await readdir("/proc/self/fd")) inherited.add(await readlink(`/proc/self/fd/${name}`).catch(() => ""));
  const pid = (await readFile(parent, "utf8")).trim();
  const open = [];
  for (const name of await readdir(`/proc/${pid}/fd`)) {
    const fd = Number(name);
    if (fd <= 2 || inherited.has(await readlink(`/proc/${pid}/fd/${fd}`).catch(() => ""))) continue;
    const info = await readFile(`/proc/${pid}/fdinfo/${fd}`, "utf8").catch(() => "");
    const flags = /^flags:\s+([0-7]+)$/m.exec(info);
    if (!flags) continue;  // closed in between
    if ((parseInt(flags[1], 8) & 0o2000000) === 0) open.push(`${fd} -> ${await readlink(`/proc/${pid}/fd/${fd}`).catch(() => "?")}`);
  }
  assert.deepEqual(open, [], "descriptors an exec would keep");
  await page.close();
});
