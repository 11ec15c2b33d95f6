import { describe, expect, it } from "vitest";
import { fieldSelectorText } from "../watch";
import { badgeText, eventsTabQuery, regardingQuery } from "./query";

const deployment = { context: "c", apiVersion: "apps/v1", kind: "Deployment", namespace: "web", name: "api" };
const namespace = { context: "c", apiVersion: "v1", kind: "Namespace", name: "team" };
const node = { context: "c", apiVersion: "v1", kind: "Node", name: "n1" };

describe("event watches of a page", () => {
  it.each([
    ["a namespaced object's tab", eventsTabQuery(deployment), ["web"], "regarding.kind=Deployment,regarding.namespace=web,regarding.name=api"],
    ["a Namespace's tab: its whole namespace", eventsTabQuery(namespace), ["team"], "metadata.namespace=team"],
    ["a Namespace's badge: the Namespace itself", regardingQuery(namespace), [], "regarding.kind=Namespace,regarding.namespace=,regarding.name=team"],
    ["a cluster-scoped object's tab, over every namespace", eventsTabQuery(node), [], "regarding.kind=Node,regarding.namespace=,regarding.name=n1"],
  ])("%s", (_, query, namespaces, selector) => {
    expect(query.namespaces).toEqual(namespaces);
    expect(fieldSelectorText(query.fieldSelector)).toBe(selector);
  });

  it.each([
    [0, undefined],
    [1, "1"],
    [99, "99"],
    [100, "99+"],
  ])("a badge of %i warnings reads %s", (count, text) => {
    expect(badgeText(count)).toBe(text);
  });
});
