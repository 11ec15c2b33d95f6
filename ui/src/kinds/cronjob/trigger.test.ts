import { describe, expect, it } from "vitest";
import { parse } from "yaml";
import { jobFromCronJob, jobYaml, manualJobName } from "./trigger";

describe("manual Job names", () => {
  it.each([
    ["nightly", "nightly-abc123-manual"],
    ["n".repeat(52), `${"n".repeat(49)}-abc123-manual`],
    ["n".repeat(49), `${"n".repeat(49)}-abc123-manual`],
  ])("%s -> %s, within 63 characters", (cronJob, name) => {
    const made = manualJobName(cronJob, () => "abc123");
    expect(made).toBe(name);
    expect(made.length).toBeLessThanOrEqual(63);
  });

  it("draws six lower-case characters", () => {
    expect(manualJobName("nightly")).toMatch(/^nightly-[a-z0-9]{6}-manual$/);
  });
});

describe("the Job of a manual run", () => {
  const cronJob = {
    apiVersion: "batch/v1",
    kind: "CronJob",
    metadata: { name: "nightly", namespace: "default", uid: "u-1", creationTimestamp: "2026-01-01T00:00:00Z" },
    spec: {
      schedule: "0 3 * * *",
      jobTemplate: {
        metadata: { labels: { team: "a" }, creationTimestamp: null, annotations: { note: "x" } },
        spec: { backoffLimit: 2, template: { metadata: { creationTimestamp: null }, spec: { restartPolicy: "Never", containers: [{ name: "run", image: "busybox" }] } } },
      },
    },
  };

  it("is the job template, named, owned by the CronJob and marked manual", () => {
    expect(jobFromCronJob(cronJob, "nightly-x-manual")).toEqual({
      apiVersion: "batch/v1",
      kind: "Job",
      metadata: {
        name: "nightly-x-manual",
        namespace: "default",
        labels: { team: "a" },
        annotations: { note: "x", "cronjob.kubernetes.io/instantiate": "manual" },
        ownerReferences: [{ apiVersion: "batch/v1", kind: "CronJob", controller: true, name: "nightly", uid: "u-1" }],
      },
      spec: { backoffLimit: 2, template: { spec: { restartPolicy: "Never", containers: [{ name: "run", image: "busybox" }] } } },
    });
  });

  it("leaves the cached CronJob as it was", () => {
    jobFromCronJob(cronJob, "j");
    expect(cronJob.spec.jobTemplate.metadata.creationTimestamp).toBeNull();
  });

  // YAML 1.1 readers take an unquoted "on" or "yes" for a boolean.
  it("is written as YAML 1.1", () => {
    const text = jobYaml({ metadata: { labels: { flag: "on" } } });
    expect(text).toContain('"on"');
    expect(parse(text)).toEqual({ metadata: { labels: { flag: "on" } } });
  });
});
