import { registerRowConverter, type RowConverter } from "../../watch";
import { controllerFields, count, list, obj, text } from "../../kindkit/workloadFields";
import { canarySteps, resultCounts, rolloutStrategy, rolloutWeight, stepPauseDuration } from "./rollout.fns";

export const ROLLOUTS_API = "argoproj.io/v1alpha1";

export const rolloutRow: RowConverter = (base, object, previous) => {
  const spec = obj(object.spec);
  const status = obj(object.status);
  const phase = text(status.phase);
  const pauseConditions = list(status.pauseConditions).map(obj);
  const paused = pauseConditions.length > 0 || list(status.conditions).some((c) => obj(c).type === "Paused" && obj(c).status === "True");
  const steps = canarySteps(spec);
  const currentStepIndex = count(status.currentStepIndex);
  const desired = typeof spec.replicas === "number" ? spec.replicas : 1;
  return {
    ...base,
    ...controllerFields("Rollout", object, desired, previous),
    status: phase,
    strategy: rolloutStrategy(spec),
    isPaused: paused,
    ready: count(status.readyReplicas),
    desired,
    replicas: count(status.replicas),
    updated: count(status.updatedReplicas),
    available: count(status.availableReplicas),
    currentStepIndex,
    totalSteps: steps.length,
    weight: rolloutWeight(steps, currentStepIndex, phase),
    pauseStartTime: text(pauseConditions[0]?.startTime) || undefined,
    pauseDuration: stepPauseDuration(steps[currentStepIndex]),
  };
};

export const analysisRunRow: RowConverter = (base, object) => {
  const counts = resultCounts(object);
  return {
    ...base,
    status: text(obj(object.status).phase) || "Pending",
    metricsCount: list(obj(object.spec).metrics).length,
    successCount: counts.success,
    failureCount: counts.failure,
    inconclusiveCount: counts.inconclusive,
  };
};

const analysisTemplateRow: RowConverter = (base, object) => ({
  ...base,
  metricsCount: list(obj(object.spec).metrics).length,
  argsCount: list(obj(object.spec).args).length,
});

export function registerRolloutsRows(): void {
  registerRowConverter(ROLLOUTS_API, "Rollout", rolloutRow);
  registerRowConverter(ROLLOUTS_API, "AnalysisRun", analysisRunRow);
  registerRowConverter(ROLLOUTS_API, "AnalysisTemplate", analysisTemplateRow);
  registerRowConverter(ROLLOUTS_API, "ClusterAnalysisTemplate", analysisTemplateRow);
}
