import { describe, expect, it } from "vitest";
import { servicesReaching } from "./ports";

const pod = { metadata: { namespace: "default", labels: { app: "web", tier: "front" } } };
const service = (name: string, selector: unknown, ports: unknown[], namespace = "default") => ({ metadata: { name, namespace }, spec: { selector, ports } });

describe("Services reaching a container port", () => {
  const services = [
    service("web", { app: "web" }, [{ port: 80, targetPort: 8080 }]),
    service("named", { app: "web" }, [{ port: 81, targetPort: "http" }]),
    service("bare", { tier: "front" }, [{ port: 8080 }]),
    service("text-number", { app: "web" }, [{ port: 82, targetPort: "8080" }]),
    service("other-app", { app: "db" }, [{ port: 80, targetPort: 8080 }]),
    service("no-selector", undefined, [{ port: 80, targetPort: 8080 }]),
    service("empty-selector", {}, [{ port: 80, targetPort: 8080 }]),
    service("elsewhere", { app: "web" }, [{ port: 80, targetPort: 8080 }], "prod"),
  ];

  it("takes only Services whose selector matches the pod, by number, name or port", () => {
    const names = servicesReaching(services, pod, { containerPort: 8080, name: "http" }).map((s) => `${s.namespace}/${s.name}:${s.port}`);
    expect(names).toEqual(["default/web:80", "default/named:81", "default/bare:8080", "default/text-number:82"]);
  });

  it("does not match a named target port to an unnamed container port", () => {
    expect(servicesReaching(services, pod, { containerPort: 9000 })).toEqual([]);
  });
});
