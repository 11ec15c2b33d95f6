import { createComponent, lazy, mergeProps, type Component } from "solid-js";
import { DEDICATED_KINDS, GENERIC_VIEW } from "../routes/viewTable";
import { registerView, setStandInViews, type TabViewProps } from "./views";
import ServiceAccountList from "../kinds/serviceaccount/ServiceAccountList";

// Views fetched the first time their route is shown.
registerView("DesignSystem", lazy(() => import("../views/DesignSystem")));
// Lists that ship in the entry script.
registerView("ServiceAccountList", ServiceAccountList);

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
