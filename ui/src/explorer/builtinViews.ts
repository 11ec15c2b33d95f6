import { createComponent, lazy, mergeProps, type Component } from "solid-js";
import { DEDICATED_KINDS, GENERIC_VIEW } from "../routes/viewTable";
import { registerView, setStandInViews, type TabViewProps } from "../tabs/views";
import ServiceAccountList from "../kinds/serviceaccount/ServiceAccountList";
import PodList from "../kinds/pod/PodList";
import DeploymentList from "../kinds/deployment/DeploymentList";
import ReplicaSetList from "../kinds/replicaset/ReplicaSetList";
import DaemonSetList from "../kinds/daemonset/DaemonSetList";
import StatefulSetList from "../kinds/statefulset/StatefulSetList";
import JobList from "../kinds/job/JobList";
import CronJobList from "../kinds/cronjob/CronJobList";
import ServiceList from "../kinds/service/ServiceList";
import ConfigMapList from "../kinds/configmap/ConfigMapList";
import SecretList from "../kinds/secret/SecretList";
import PersistentVolumeClaimList from "../kinds/persistentvolumeclaim/PersistentVolumeClaimList";
import NodeList from "../kinds/node/NodeList";
import NamespaceList from "../kinds/namespace/NamespaceList";
import ResourceQuotaList from "../kinds/resourcequota/ResourceQuotaList";
import HorizontalPodAutoscalerList from "../kinds/horizontalpodautoscaler/HorizontalPodAutoscalerList";
import PodDisruptionBudgetList from "../kinds/poddisruptionbudget/PodDisruptionBudgetList";
import ServiceView from "../kinds/service/ServiceView";
import ConfigMapView from "../kinds/configmap/ConfigMapView";
import SecretView from "../kinds/secret/SecretView";
import RolloutList from "../ext/rollouts/RolloutList";

// Views fetched the first time their route is shown.
registerView("DesignSystem", lazy(() => import("../components/DesignSystem")));
// Lists that ship in the entry script.
registerView("ServiceAccountList", ServiceAccountList);

// The lists of the built-in kinds with column sets of their own (those of the
// core kinds in the entry script), and the generic list of every other kind.
registerView("PodList", PodList);
registerView("DeploymentList", DeploymentList);
registerView("ReplicaSetList", ReplicaSetList);
registerView("DaemonSetList", DaemonSetList);
registerView("StatefulSetList", StatefulSetList);
registerView("JobList", JobList);
registerView("CronJobList", CronJobList);
registerView("ServiceList", ServiceList);
registerView("ConfigMapList", ConfigMapList);
registerView("SecretList", SecretList);
registerView("PersistentVolumeList", lazy(() => import("../kinds/persistentvolume/PersistentVolumeList")));
registerView("PersistentVolumeClaimList", PersistentVolumeClaimList);
registerView("VolumeAttachmentList", lazy(() => import("../kinds/volumeattachment/VolumeAttachmentList")));
registerView("IngressList", lazy(() => import("../kinds/ingress/IngressList")));
registerView("NetworkPolicyList", lazy(() => import("../kinds/networkpolicy/NetworkPolicyList")));
registerView("EndpointSliceList", lazy(() => import("../kinds/endpointslice/EndpointSliceList")));
registerView("NodeList", NodeList);
registerView("NamespaceList", NamespaceList);
registerView("ResourceQuotaList", ResourceQuotaList);
registerView("HorizontalPodAutoscalerList", HorizontalPodAutoscalerList);
registerView("PodDisruptionBudgetList", PodDisruptionBudgetList);
registerView("PriorityClassList", lazy(() => import("../kinds/priorityclass/PriorityClassList")));
registerView("MutatingAdmissionPolicyList", lazy(() => import("../kinds/mutatingadmissionpolicy/MutatingAdmissionPolicyList")));
registerView("MutatingAdmissionPolicyBindingList", lazy(() => import("../kinds/mutatingadmissionpolicybinding/MutatingAdmissionPolicyBindingList")));
registerView("ValidatingAdmissionPolicyList", lazy(() => import("../kinds/validatingadmissionpolicy/ValidatingAdmissionPolicyList")));
registerView("ValidatingAdmissionPolicyBindingList", lazy(() => import("../kinds/validatingadmissionpolicybinding/ValidatingAdmissionPolicyBindingList")));
registerView("CustomResourcesList", lazy(() => import("../customresources/CustomResourcesList")));
// Custom resource definitions: their list and page.
registerView("CustomResourceDefinitionList", lazy(() => import("../kinds/customresourcedefinition/CustomResourceDefinitionList")));
registerView("CustomResourceDefinitionView", lazy(() => import("../kinds/customresourcedefinition/CustomResourceDefinitionView")));

// The pages of workload controllers.
registerView("DeploymentView", lazy(() => import("../kinds/deployment/DeploymentView")));
registerView("ReplicaSetView", lazy(() => import("../kinds/replicaset/ReplicaSetView")));
registerView("StatefulSetView", lazy(() => import("../kinds/statefulset/StatefulSetView")));
registerView("DaemonSetView", lazy(() => import("../kinds/daemonset/DaemonSetView")));
registerView("JobView", lazy(() => import("../kinds/job/JobView")));
registerView("CronJobView", lazy(() => import("../kinds/cronjob/CronJobView")));
// The pages of networking, configuration and storage kinds.
registerView("ServiceView", ServiceView);
registerView("ConfigMapView", ConfigMapView);
registerView("SecretView", SecretView);
registerView("IngressView", lazy(() => import("../kinds/ingress/IngressView")));
registerView("EndpointSliceView", lazy(() => import("../kinds/endpointslice/EndpointSliceView")));
registerView("NetworkPolicyView", lazy(() => import("../kinds/networkpolicy/NetworkPolicyView")));
registerView("PersistentVolumeView", lazy(() => import("../kinds/persistentvolume/PersistentVolumeView")));
registerView("PersistentVolumeClaimView", lazy(() => import("../kinds/persistentvolumeclaim/PersistentVolumeClaimView")));
registerView("VolumeAttachmentView", lazy(() => import("../kinds/volumeattachment/VolumeAttachmentView")));
registerView("ServiceAccountView", lazy(() => import("../kinds/serviceaccount/ServiceAccountView")));
registerView("ResourceQuotaView", lazy(() => import("../kinds/resourcequota/ResourceQuotaView")));

// The log viewer's page, fetched the first time it is shown.
registerView("LogsView", lazy(() => import("../logs/LogsView")));

// Any object's page; it also stands in for the page of a kind that has none of its own.
const CustomResourceView = lazy(() => import("../detail/CustomResourceView"));
registerView(GENERIC_VIEW, CustomResourceView);
const standIns = new Map<string, Component<TabViewProps>>();
setStandInViews((name) => {
  const kind = DEDICATED_KINDS.find((k) => `${k.kind}View` === name);
  if (!kind) return undefined;
  let view = standIns.get(name);
  if (!view) {
    view = (props: TabViewProps) => createComponent(CustomResourceView, mergeProps(props, { get params() { return { ...props.params, apiVersion: kind.apiVersion, kind: kind.kind }; } }));
    standIns.set(name, view);
  }
  return view;
});

// Events and the compare view, each fetched the first time it is shown.
registerView("EventList", lazy(() => import("../events/EventList")));
registerView("CompareView", lazy(() => import("../compare/CompareView")));

// Helm releases: their list and page.
registerView("ReleaseList", lazy(() => import("../helm/ReleaseList")));
registerView("ReleaseView", lazy(() => import("../helm/ReleaseView")));
// The pod page.
registerView("PodView", lazy(() => import("../kinds/pod/PodView")));

// Pages of nodes, namespaces, autoscalers, budgets, priority classes and admission policies.
registerView("NodeView", lazy(() => import("../kinds/node/NodeView")));
registerView("NamespaceView", lazy(() => import("../kinds/namespace/NamespaceView")));
registerView("HorizontalPodAutoscalerView", lazy(() => import("../kinds/horizontalpodautoscaler/HorizontalPodAutoscalerView")));
registerView("PodDisruptionBudgetView", lazy(() => import("../kinds/poddisruptionbudget/PodDisruptionBudgetView")));
registerView("PriorityClassView", lazy(() => import("../kinds/priorityclass/PriorityClassView")));
registerView("MutatingAdmissionPolicyView", lazy(() => import("../kinds/mutatingadmissionpolicy/MutatingAdmissionPolicyView")));
registerView("MutatingAdmissionPolicyBindingView", lazy(() => import("../kinds/mutatingadmissionpolicybinding/MutatingAdmissionPolicyBindingView")));
registerView("ValidatingAdmissionPolicyView", lazy(() => import("../kinds/validatingadmissionpolicy/ValidatingAdmissionPolicyView")));
registerView("ValidatingAdmissionPolicyBindingView", lazy(() => import("../kinds/validatingadmissionpolicybinding/ValidatingAdmissionPolicyBindingView")));

// The cluster and workloads overviews (the workloads overview is the first view by default).
import ClusterOverview from "../overview/ClusterOverview";
import WorkloadOverview from "../overview/WorkloadOverview";
registerView("ClusterOverview", ClusterOverview);
registerView("WorkloadOverview", WorkloadOverview);

// Argo Rollouts: rollouts, analysis runs and analysis templates.
registerView("RolloutList", RolloutList);
registerView("AnalysisRunList", lazy(() => import("../ext/rollouts/AnalysisRunList")));
registerView("AnalysisTemplateList", lazy(() => import("../ext/rollouts/AnalysisTemplateList")));
registerView("ClusterAnalysisTemplateList", lazy(() => import("../ext/rollouts/ClusterAnalysisTemplateList")));
registerView("RolloutView", lazy(() => import("../ext/rollouts/RolloutView")));
registerView("AnalysisRunView", lazy(() => import("../ext/rollouts/AnalysisRunView")));
registerView("AnalysisTemplateView", lazy(() => import("../ext/rollouts/AnalysisTemplateView")));
registerView("ClusterAnalysisTemplateView", lazy(() => import("../ext/rollouts/ClusterAnalysisTemplateView")));

// cert-manager and external-secrets kinds. Their row converters load with the
// entry script: any view that lists these kinds (pages, overviews) gets their rows.
import "../ext/certmanager/rows";
import "../ext/externalsecrets/rows";
const certManagerLists = () => import("../ext/certmanager/lists");
const certManagerPages = () => import("../ext/certmanager/pages");
const secretsLists = () => import("../ext/externalsecrets/lists");
const secretsPages = () => import("../ext/externalsecrets/pages");
registerView("CertificateList", lazy(() => certManagerLists().then((m) => ({ default: m.CertificateList }))));
registerView("IssuerList", lazy(() => certManagerLists().then((m) => ({ default: m.IssuerList }))));
registerView("ClusterIssuerList", lazy(() => certManagerLists().then((m) => ({ default: m.ClusterIssuerList }))));
registerView("CertificateView", lazy(() => certManagerPages().then((m) => ({ default: m.CertificateView }))));
registerView("IssuerView", lazy(() => certManagerPages().then((m) => ({ default: m.IssuerView }))));
registerView("ClusterIssuerView", lazy(() => certManagerPages().then((m) => ({ default: m.ClusterIssuerView }))));
registerView("ExternalSecretList", lazy(() => secretsLists().then((m) => ({ default: m.ExternalSecretList }))));
registerView("ClusterExternalSecretList", lazy(() => secretsLists().then((m) => ({ default: m.ClusterExternalSecretList }))));
registerView("SecretStoreList", lazy(() => secretsLists().then((m) => ({ default: m.SecretStoreList }))));
registerView("ClusterSecretStoreList", lazy(() => secretsLists().then((m) => ({ default: m.ClusterSecretStoreList }))));
registerView("ExternalSecretView", lazy(() => secretsPages().then((m) => ({ default: m.ExternalSecretView }))));
registerView("ClusterExternalSecretView", lazy(() => secretsPages().then((m) => ({ default: m.ClusterExternalSecretView }))));
registerView("SecretStoreView", lazy(() => secretsPages().then((m) => ({ default: m.SecretStoreView }))));
registerView("ClusterSecretStoreView", lazy(() => secretsPages().then((m) => ({ default: m.ClusterSecretStoreView }))));

// Flux: the lists and pages of releases, kustomizations and their sources. Their rows
// register in the entry script, ahead of the generic converter the catalogue gives custom kinds.
import "../ext/flux/rows";
const fluxLists = () => import("../ext/flux/lists");
const fluxPages = () => import("../ext/flux/pages");
registerView("HelmReleaseList", lazy(() => fluxLists().then((m) => ({ default: m.HelmReleaseList }))));
registerView("KustomizationList", lazy(() => fluxLists().then((m) => ({ default: m.KustomizationList }))));
registerView("GitRepositoryList", lazy(() => fluxLists().then((m) => ({ default: m.GitRepositoryList }))));
registerView("HelmRepositoryList", lazy(() => fluxLists().then((m) => ({ default: m.HelmRepositoryList }))));
registerView("HelmReleaseView", lazy(() => fluxPages().then((m) => ({ default: m.HelmReleaseView }))));
registerView("KustomizationView", lazy(() => fluxPages().then((m) => ({ default: m.KustomizationView }))));
registerView("GitRepositoryView", lazy(() => fluxPages().then((m) => ({ default: m.GitRepositoryView }))));
registerView("HelmRepositoryView", lazy(() => fluxPages().then((m) => ({ default: m.HelmRepositoryView }))));

// KEDA and vertical pod autoscaler kinds. Their row converters load with the
// entry script: any view that lists these kinds gets their rows.
import "../ext/keda/row";
import "../ext/vpa/row";
const kedaLists = () => import("../ext/keda/lists");
const kedaPages = () => import("../ext/keda/pages");
const vpaLists = () => import("../ext/vpa/lists");
const vpaPages = () => import("../ext/vpa/pages");
registerView("ScaledObjectList", lazy(() => kedaLists().then((m) => ({ default: m.ScaledObjectList }))));
registerView("ScaledObjectView", lazy(() => kedaPages().then((m) => ({ default: m.ScaledObjectView }))));
registerView("VerticalPodAutoscalerList", lazy(() => vpaLists().then((m) => ({ default: m.VerticalPodAutoscalerList }))));
registerView("VerticalPodAutoscalerView", lazy(() => vpaPages().then((m) => ({ default: m.VerticalPodAutoscalerView }))));

// Gateway API kinds. Their row converters load with the entry script: any view
// that lists these kinds (pages, panels) gets their rows.
import "../ext/gateway/rows";
const gatewayLists = () => import("../ext/gateway/lists");
const gatewayPages = () => import("../ext/gateway/pages");
for (const kind of ["GatewayClass", "Gateway", "HTTPRoute", "GRPCRoute", "TLSRoute", "TCPRoute"] as const) {
  registerView(`${kind}List`, lazy(() => gatewayLists().then((m) => ({ default: m[`${kind}List`] }))));
  registerView(`${kind}View`, lazy(() => gatewayPages().then((m) => ({ default: m[`${kind}View`] }))));
}

// Karpenter kinds. Their row converters load with the entry script: any view
// that lists these kinds gets their rows.
import "../ext/karpenter/row";
const karpenterLists = () => import("../ext/karpenter/lists");
const karpenterPages = () => import("../ext/karpenter/pages");
for (const name of ["NodePool", "NodeClaim", "EC2NodeClass", "AKSNodeClass", "GCENodeClass"] as const) {
  registerView(`${name}List`, lazy(() => karpenterLists().then((m) => ({ default: m[`${name}List`] }))));
  registerView(`${name}View`, lazy(() => karpenterPages().then((m) => ({ default: m[`${name}View`] }))));
}

// Argo CD applications. The row converter loads with the entry script, ahead
// of the custom resource catalogue's own for the kind.
import "../ext/argocd/rows";
const argoLists = () => import("../ext/argocd/lists");
const argoPages = () => import("../ext/argocd/pages");
registerView("ApplicationList", lazy(() => argoLists().then((m) => ({ default: m.ApplicationList }))));
registerView("ApplicationView", lazy(() => argoPages().then((m) => ({ default: m.ApplicationView }))));
