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

import ClusterOverview from "../overview/ClusterOverview";
import WorkloadOverview from "../overview/WorkloadOverview";
import { registerRowConverter } from "../watch";
import { horizontalPodAutoscalerRow } from "../kinds/horizontalpodautoscaler/row";
import { registerRollouts } from "../ext/rollouts/register";
import { registerCertManager } from "../ext/certmanager/register";
import { registerExternalSecrets } from "../ext/externalsecrets/register";
import { registerFlux } from "../ext/flux/register";
import { registerKeda } from "../ext/keda/register";
import { registerVpa } from "../ext/vpa/register";
import { registerGateway } from "../ext/gateway/register";
import { registerKarpenter } from "../ext/karpenter/register";
import { registerArgoCd } from "../ext/argocd/register";

// Registers every built-in view, the extensions' with their row converters,
// once, before the explorer first shows a tab.
let registered = false;
export function registerBuiltinViews(): void {
  if (registered) return;
  registered = true;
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
  registerView("ClusterOverview", ClusterOverview);
  registerView("WorkloadOverview", WorkloadOverview);

  // The scale dialog lists the autoscalers of the object's namespace wherever it opens.
  registerRowConverter("autoscaling/v2", "HorizontalPodAutoscaler", horizontalPodAutoscalerRow);

  // The extensions' kinds. Their rows convert from here on: any view that
  // lists these kinds (pages, overviews, panels) gets their rows, ahead of the
  // generic converter the custom resource catalogue gives a kind.
  registerRollouts();
  registerCertManager();
  registerExternalSecrets();
  registerFlux();
  registerKeda();
  registerVpa();
  registerGateway();
  registerKarpenter();
  registerArgoCd();
}
