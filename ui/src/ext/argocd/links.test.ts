import { describe, expect, it } from "vitest";
import { outsideLink, revisionLink } from "./links";

describe("revision links", () => {
  it.each([
    ["https://github.com/argoproj/argocd-example-apps.git/", "main", "https://github.com/argoproj/argocd-example-apps/tree/main"],
    ["https://github.com/o/r", "feature/a b", "https://github.com/o/r/tree/feature/a%20b"],
    ["https://gitlab.example.com/group/r.git", "v1.2", "https://gitlab.example.com/group/r/-/tree/v1.2"],
    ["https://bitbucket.org/team/r", "main", "https://bitbucket.org/team/r/src/main"],
    ["https://dev.azure.com/org/p/_git/r", "feature/x", "https://dev.azure.com/org/p/_git/r?version=GTfeature%2Fx"],
    ["https://org.visualstudio.com/p/_git/r", "main", "https://org.visualstudio.com/p/_git/r?version=GTmain"],
    ["https://gitea.example.com/o/r", "abc1234", "https://gitea.example.com/o/r/src/commit/abc1234"],
    ["https://gitea.example.com/o/r", "main", "https://gitea.example.com/o/r/src/branch/main"],
    ["https://code.forgejo.org/o/r", "abc123", "https://code.forgejo.org/o/r/src/branch/abc123"],
    ["https://forgejo.example.com/o/r", "a".repeat(40), `https://forgejo.example.com/o/r/src/commit/${"a".repeat(40)}`],
    ["http://github.com/o/r", "main", "http://github.com/o/r/tree/main"],
  ])("%s at %s", (repo, revision, link) => {
    expect(revisionLink(repo, revision)).toBe(link);
  });

  it.each([
    ["no revision", "https://github.com/o/r", ""],
    ["no repository", "", "main"],
    ["an unknown host", "https://git.example.com/o/r", "main"],
    ["ssh", "git@github.com:o/r.git", "main"],
    ["an ssh URL", "ssh://git@github.com/o/r.git", "main"],
    ["a file URL", "file:///srv/git/gitlab/r", "main"],
    ["javascript", "javascript:alert(1)//github.com", "main"],
    ["a dot segment in the revision", "https://github.com/o/r", "../../evil"],
    ["an empty segment", "https://gitlab.example.com/o/r", "//evil.example.com/"],
    ["an encoded dot segment", "https://github.com/o/r", "%2e%2e/x"],
  ])("none for %s", (_, repo, revision) => {
    expect(revisionLink(repo, revision)).toBeUndefined();
  });

  it("keeps the repository's host and drops its credentials", () => {
    expect(revisionLink("https://user:token@github.com/o/r.git", "main")).toBe("https://github.com/o/r/tree/main");
    expect(revisionLink("https://github.com/o/r", "x?y#z@evil.example.com")).toBe("https://github.com/o/r/tree/x%3Fy%23z%40evil.example.com");
  });
});

describe("outside links", () => {
  it.each([
    ["https://grafana.example.com/d/1?x=1", "https://grafana.example.com/d/1?x=1"],
    ["http://user:pass@app.example.com/", "http://app.example.com/"],
    ["javascript:alert(1)", undefined],
    ["file:///etc/passwd", undefined],
    ["ssh://git@example.com/r", undefined],
    ["git@example.com:o/r.git", undefined],
    ["oci://registry.example.com/charts", undefined],
    ["httpfoo", undefined],
    ["https://", undefined],
  ])("%s", (address, link) => {
    expect(outsideLink(address)).toBe(link);
  });
});
