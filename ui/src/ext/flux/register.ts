import { registerLazyViews } from "../../tabs/views";
import { registerFluxRows } from "./rows";

// Flux: releases, kustomizations and their sources: their rows, lists and pages.
export function registerFlux(): void {
  registerFluxRows();
  registerLazyViews(() => import("./lists"), ["HelmReleaseList", "KustomizationList", "GitRepositoryList", "HelmRepositoryList"]);
  registerLazyViews(() => import("./pages"), ["HelmReleaseView", "KustomizationView", "GitRepositoryView", "HelmRepositoryView"]);
}
