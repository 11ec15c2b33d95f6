import { list, obj, text, type Json } from "../../kindkit/json";
import { formatAge } from "../../table/age";
import { revisionLink } from "./links";

interface HistoryRow {
  id: string;
  revision: string;
  link?: string;
  what: string;
  started: string;
  deployed: string;
}

const ago = (at: number, now: number) => (Number.isNaN(at) ? "" : `${formatAge(now - at)} ago`);

// `status.history` newest first: the highest id, else the latest deployment, leads.
export function historyRows(object: Json, now: number): HistoryRow[] {
  const entries = list(obj(object.status).history).map((h, index) => ({ h, index }));
  const idOf = (h: Json) => (typeof h.id === "number" ? h.id : Number.NaN);
  entries.sort((a, b) => {
    const ia = idOf(a.h);
    const ib = idOf(b.h);
    if (!Number.isNaN(ia) && !Number.isNaN(ib) && ia !== ib) return ib - ia;
    return b.index - a.index;
  });
  return entries.map(({ h }) => {
    const source = obj(h.source);
    const revision = text(h.revision);
    const started = Date.parse(text(h.deployStartedAt));
    const deployed = Date.parse(text(h.deployedAt));
    const what = text(source.chart) ? `${text(source.chart)} @ ${text(source.targetRevision)}` : text(source.path) || text(source.repoURL);
    const duration = !Number.isNaN(started) && !Number.isNaN(deployed) ? ` (${formatAge(deployed - started)})` : "";
    return {
      id: text(h.id),
      revision: revision.slice(0, 7),
      link: revisionLink(text(source.repoURL), revision),
      what,
      started: ago(started, now),
      deployed: Number.isNaN(deployed) ? "" : `${ago(deployed, now)}${duration}`,
    };
  });
}
