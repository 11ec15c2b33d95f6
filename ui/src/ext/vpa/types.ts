import type { Condition } from "../../detail/conditions";

// The parts of a VerticalPodAutoscaler the views read.

export type ResourceValues = Partial<Record<string, string>>;

export interface ContainerRecommendation {
  containerName?: string;
  target?: ResourceValues;
  lowerBound?: ResourceValues;
  upperBound?: ResourceValues;
  uncappedTarget?: ResourceValues;
}

export interface ContainerPolicy {
  containerName?: string;
  mode?: string;
  controlledResources?: string[];
  controlledValues?: string;
  minAllowed?: ResourceValues;
  maxAllowed?: ResourceValues;
}

export interface VpaSpec {
  targetRef?: { apiVersion?: string; kind?: string; name?: string };
  updatePolicy?: { updateMode?: string; minReplicas?: number; evictionRequirements?: { resources?: string[]; changeRequirement?: string }[] };
  resourcePolicy?: { containerPolicies?: ContainerPolicy[] };
  recommenders?: { name?: string }[];
}

export interface VpaStatus {
  recommendation?: { containerRecommendations?: ContainerRecommendation[] };
  conditions?: Condition[];
}
