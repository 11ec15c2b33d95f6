import { KubeconfigSettings } from "../contexts/KubeconfigSettings";

export default function KubeconfigTab() {
  return <KubeconfigSettings />;
}
