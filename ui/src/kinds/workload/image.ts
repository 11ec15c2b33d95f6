// A container image split into the name and the version shown beside it:
// "nginx:1.25" -> nginx / 1.25, "nginx@sha256:abc" -> nginx / sha256:abc,
// "nginx:1.25@sha256:abc" -> nginx / 1.25@sha256:abc; a registry port is part of the name.
export function splitImage(image: string): { name: string; version: string } {
  const at = image.indexOf("@");
  const digest = at >= 0 ? image.slice(at + 1) : "";
  const rest = at >= 0 ? image.slice(0, at) : image;
  const colon = rest.lastIndexOf(":");
  const tag = colon > rest.lastIndexOf("/") ? rest.slice(colon + 1) : "";
  const name = tag ? rest.slice(0, colon) : rest;
  const version = tag && digest ? `${tag}@${digest}` : tag || digest;
  return { name, version };
}

// The image of a name and a typed version: a digest joins with "@", a tag with ":".
export function joinImage(name: string, typed: string): string {
  if (typed === "") return name;
  if (typed.startsWith("@")) return `${name}@${typed.slice(1)}`;
  const version = typed.startsWith(":") ? typed.slice(1) : typed;
  if (typed.startsWith(":") || version.includes("@") || !version.includes(":")) return `${name}:${version}`;
  return `${name}@${version}`;
}

export type ContainerType = "container" | "initContainer" | "ephemeralContainer";

// The patch that sets one container's image in a pod template. It first tests
// the container's name at that index: if the list has changed meanwhile, the
// patch fails instead of changing another container.
export function imagePatch(templatePath: string, type: ContainerType, index: number, containerName: string, image: string) {
  const at = `${templatePath}/spec/${type}s/${index}`;
  return [
    { op: "test", path: `${at}/name`, value: containerName },
    { op: "replace", path: `${at}/image`, value: image },
  ];
}
