// The names of volume sources, shown for persistent volumes and pod volumes.
const VOLUME_SOURCE_NAMES: Record<string, string> = {
  awsElasticBlockStore: "AWS Elastic Block Store",
  azureDisk: "Azure Disk",
  azureFile: "Azure File",
  cephfs: "Ceph FS",
  cinder: "Cinder",
  configMap: "Config Map",
  csi: "CSI",
  downwardAPI: "Downward API",
  emptyDir: "Empty Dir",
  ephemeral: "Ephemeral",
  fc: "FC",
  flexVolume: "Flex",
  flocker: "Flocker",
  gcePersistentDisk: "GCE Persistent Disk",
  gitRepo: "Git Repo",
  glusterfs: "Glusterfs",
  hostPath: "Host Path",
  iscsi: "ISCSI",
  nfs: "NFS",
  persistentVolumeClaim: "Persistent Volume Claim",
  photonPersistentDisk: "Photon Persistent Disk",
  portworxVolume: "Portworx",
  projected: "Projected",
  quobyte: "Quobyte",
  rbd: "RBD",
  scaleIO: "Scale IO",
  secret: "Secret",
  storageos: "Storage OS",
  vsphereVolume: "Vsphere Virtual Disk",
};

// The source of a volume or volume spec: the first known key present.
export function volumeSourceName(volume: Record<string, unknown>): string {
  const key = Object.keys(VOLUME_SOURCE_NAMES).find((k) => volume[k] !== undefined && volume[k] !== null);
  return key ? VOLUME_SOURCE_NAMES[key] : "Unknown";
}

const ACCESS_MODES: [string, string][] = [
  ["ReadWriteOnce", "RWO"],
  ["ReadOnlyMany", "ROX"],
  ["ReadWriteMany", "RWX"],
  ["ReadWriteOncePod", "RWOP"],
];

export function accessModesText(modes: string[]): string {
  return ACCESS_MODES.filter(([mode]) => modes.includes(mode))
    .map(([, short]) => short)
    .join(", ");
}
