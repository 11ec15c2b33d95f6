// Requests to the fake API server's control endpoints (/_fake/...), made with
// the CA and the control token of the kubeconfig it wrote.
//
//   await fakeControl(cluster, method, path, body?)  -> the parsed answer
//   await loadObjects(cluster, objects)              POST /_fake/objects
import { readFile } from "node:fs/promises";
import { request } from "node:https";

const LIMIT = 60_000;

export async function fakeControl(cluster, method, path, body) {
  const text = await readFile(cluster.kubeconfig, "utf8");
  const ca = Buffer.from(/certificate-authority-data: (\S+)/.exec(text)[1], "base64");
  const token = /- name: fake-token\n  user:\n    token: (\S+)/.exec(text)[1];
  const payload = body === undefined ? "" : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const req = request(
      `${cluster.url}${path}`,
      { method, ca, headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" }, timeout: LIMIT },
      (res) => {
        let data = "";
        res.on("data", (d) => (data += d));
        res.on("end", () =>
          res.statusCode === 200 ? resolve(data ? JSON.parse(data) : null) : reject(new Error(`${method} ${path}: ${res.statusCode} ${data}`)),
        );
      },
    );
    req.on("timeout", () => req.destroy(new Error(`${method} ${path}: no answer within ${LIMIT} ms`)));
    req.on("error", reject);
    req.end(payload);
  });
}

export const loadObjects = (cluster, objects) => fakeControl(cluster, "POST", "/_fake/objects", objects);
