import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import { list, obj, text, type Json } from "../../kindkit/json";

export const EXTERNAL_SECRETS_VERSION = "external-secrets.io/v1";

function readyStatus(object: Json): string {
  const status = text(list(obj(object.status).conditions).find((c) => c.type === "Ready")?.status);
  return status === "True" ? "Ready" : status === "False" ? "Not Ready" : "Unknown";
}

export const secretsStatusColors = statusColors({ Ready: "success", "Not Ready": "error" }, "warning");

const PROVIDERS: Record<string, string> = {
  aws: "AWS Secrets Manager",
  secretsmanager: "AWS Secrets Manager",
  azurekv: "Azure Key Vault",
  gcpsm: "Google Secret Manager",
  vault: "Vault",
  ibm: "IBM Cloud Secrets Manager",
  akeyless: "Akeyless",
  doppler: "Doppler",
  kubernetes: "Kubernetes",
  gitlab: "GitLab",
  oracle: "Oracle Vault",
  alicloud: "Alibaba Cloud KMS",
  webhook: "Webhook",
  fake: "Fake",
  onepassword: "1Password",
  onepasswordSDK: "1Password SDK",
  conjur: "Conjur",
  delinea: "Delinea",
  github: "GitHub",
  senhasegura: "Senhasegura",
  chef: "Chef",
  pulumi: "Pulumi",
  keepersecurity: "Keeper Security",
  device42: "Device42",
  passworddepot: "Password Depot",
  previder: "Previder",
  beyondtrust: "BeyondTrust",
  scaleway: "Scaleway",
  cloudruSm: "Cloud.ru Secret Manager",
};

export const providerKey = (spec: Json): string | undefined => Object.keys(obj(spec.provider))[0];

// A provider this table does not know (a newer one) is shown by its key.
export function providerName(spec: Json): string {
  const key = providerKey(spec);
  if (key === undefined) return "Unknown";
  return Object.hasOwn(PROVIDERS, key) ? PROVIDERS[key] : key;
}

// The fields an ExternalSecret's spec gives its row; a ClusterExternalSecret
// reads them from the ExternalSecret template it stamps out.
function secretSpecFields(spec: Json) {
  const store = obj(spec.secretStoreRef);
  const target = obj(spec.target);
  return {
    store: text(store.name),
    storeKind: text(store.kind) || "SecretStore",
    creationPolicy: text(target.creationPolicy) || "Owner",
    deletionPolicy: text(target.deletionPolicy) || "Retain",
    dataCount: list(spec.data).length,
  };
}

export const externalSecretRow: RowConverter = (base, object) => {
  const spec = obj(object.spec);
  return {
    ...base,
    status: readyStatus(object),
    ...secretSpecFields(spec),
    refreshInterval: text(spec.refreshInterval) || undefined,
    refreshTime: text(obj(object.status).refreshTime) || undefined,
    targetSecret: text(obj(spec.target).name) || base.name,
  };
};

const lengthOf = (v: unknown) => (Array.isArray(v) ? v.length : 0);

export const clusterExternalSecretRow: RowConverter = (base, object) => {
  const spec = obj(object.spec);
  const inner = obj(spec.externalSecretSpec);
  const status = obj(object.status);
  return {
    ...base,
    status: readyStatus(object),
    ...secretSpecFields(inner),
    targetSecret: text(obj(inner.target).name) || text(spec.externalSecretName) || base.name,
    provisionedCount: lengthOf(status.provisionedNamespaces),
    failedCount: lengthOf(status.failedNamespaces),
  };
};

export const secretStoreRow: RowConverter = (base, object) => ({
  ...base,
  status: readyStatus(object),
  provider: providerName(obj(object.spec)),
});

export function registerExternalSecretsRows(): void {
  registerRowConverter(EXTERNAL_SECRETS_VERSION, "ExternalSecret", externalSecretRow);
  registerRowConverter(EXTERNAL_SECRETS_VERSION, "ClusterExternalSecret", clusterExternalSecretRow);
  registerRowConverter(EXTERNAL_SECRETS_VERSION, "SecretStore", secretStoreRow);
  registerRowConverter(EXTERNAL_SECRETS_VERSION, "ClusterSecretStore", secretStoreRow);
}
