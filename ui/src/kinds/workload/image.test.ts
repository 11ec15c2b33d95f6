import { describe, expect, it } from "vitest";
import { imagePatch, joinImage, splitImage } from "./image";

describe("container images", () => {
  it.each([
    ["nginx", "nginx", ""],
    ["nginx:1.25", "nginx", "1.25"],
    ["nginx@sha256:abc", "nginx", "sha256:abc"],
    ["nginx:1.25@sha256:abc", "nginx", "1.25@sha256:abc"],
    ["registry:5000/team/app", "registry:5000/team/app", ""],
    ["registry:5000/team/app:v2", "registry:5000/team/app", "v2"],
  ])("%s splits into %s and %s", (image, name, version) => expect(splitImage(image)).toEqual({ name, version }));

  it.each([
    ["nginx", "", "nginx"],
    ["nginx", "1.26", "nginx:1.26"],
    ["nginx", ":1.26", "nginx:1.26"],
    ["nginx", "sha256:abc", "nginx@sha256:abc"],
    ["nginx", "@sha256:abc", "nginx@sha256:abc"],
    ["nginx", "1.26@sha256:abc", "nginx:1.26@sha256:abc"],
  ])("%s with the version %j is %s", (name, version, image) => expect(joinImage(name, version)).toBe(image));

  it("a split image joins back to itself", () => {
    for (const image of ["nginx:1.25", "nginx@sha256:abc", "nginx:1.25@sha256:abc", "a/b:c"]) {
      const { name, version } = splitImage(image);
      expect(joinImage(name, version)).toBe(image);
    }
  });

  it("the patch tests the container's name before it replaces the image", () => {
    expect(imagePatch("/spec/template", "initContainer", 1, "migrate", "tool:2")).toEqual([
      { op: "test", path: "/spec/template/spec/initContainers/1/name", value: "migrate" },
      { op: "replace", path: "/spec/template/spec/initContainers/1/image", value: "tool:2" },
    ]);
  });
});
