import { stringify } from "yaml";
import { randomId } from "../../command";
import type { WatchedObject } from "../../watch";
import { obj } from "../../kindkit/workloadFields";

// A Job's name becomes a label value of its pods (63 characters at most): the
// CronJob's part is cut so that "-{6 characters}-manual" still fits.
const CRONJOB_NAME_PART = 49;

export function manualJobName(cronJob: string, random: () => string = () => randomId(6).toLowerCase()): string {
  return `${cronJob.slice(0, CRONJOB_NAME_PART)}-${random()}-manual`;
}

const isEmpty = (v: unknown) => v === undefined || (v !== null && typeof v === "object" && Object.keys(v).length === 0);

// The Job a manual run creates: the CronJob's job template, named, owned by
// the CronJob and marked as started by hand.
export function jobFromCronJob(cronJob: WatchedObject, name: string): Record<string, unknown> {
  const template = structuredClone(obj(obj(cronJob.spec).jobTemplate));
  const meta = obj(template.metadata);
  delete meta.creationTimestamp;
  const podTemplate = obj(obj(template.spec).template);
  if (podTemplate.metadata !== undefined) {
    delete obj(podTemplate.metadata).creationTimestamp;
    if (isEmpty(podTemplate.metadata)) delete podTemplate.metadata;
  }
  const cronMeta = cronJob.metadata ?? {};
  return {
    apiVersion: cronJob.apiVersion,
    kind: "Job",
    ...template,
    metadata: {
      ...meta,
      name,
      namespace: cronMeta.namespace,
      annotations: { ...obj(meta.annotations), "cronjob.kubernetes.io/instantiate": "manual" },
      ownerReferences: [{ apiVersion: cronJob.apiVersion, kind: "CronJob", controller: true, name: cronMeta.name, uid: cronMeta.uid }],
    },
  };
}

export const jobYaml = (job: unknown) => stringify(job, { version: "1.1" });

export function suspendNotice(namespace: string, name: string, suspend: boolean): string {
  return `CronJob ${namespace}/${name} has ${suspend ? "suspended" : "resumed"} scheduled jobs.`;
}
