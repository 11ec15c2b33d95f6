import { localKeys } from "../state/keys";

export const SURVEY_ID = "survey-2026-01";
export const SESSION_GAP_MS = 43_200_000;
export const SURVEY_DELAY_MS = 180_000;
export const PROMPT_AT_SESSIONS = 20;
const POSTPONED_SESSIONS = 13;

export interface SurveyRecord {
  completed: boolean;
  sessionCount: number;
  lastCountedAt: string | null;
}

const DEFAULT_RECORD: SurveyRecord = { completed: false, sessionCount: 0, lastCountedAt: null };

export interface RecordStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

// A missing or unreadable record, or field, reads as the default.
export function readSurvey(storage: RecordStorage, surveyId = SURVEY_ID): SurveyRecord {
  let raw: unknown;
  try {
    const text = storage.getItem(localKeys.survey(surveyId));
    raw = text === null ? undefined : JSON.parse(text);
  } catch {
    raw = undefined;
  }
  if (typeof raw !== "object" || raw === null) return { ...DEFAULT_RECORD };
  const r = raw as Record<string, unknown>;
  return {
    completed: r.completed === true,
    sessionCount: Number.isInteger(r.sessionCount) ? (r.sessionCount as number) : 0,
    lastCountedAt: typeof r.lastCountedAt === "string" ? r.lastCountedAt : null,
  };
}

export function writeSurvey(storage: RecordStorage, record: SurveyRecord, surveyId = SURVEY_ID): void {
  try {
    storage.setItem(localKeys.survey(surveyId), JSON.stringify(record));
  } catch {
    // A record that cannot be kept only means the survey comes later or again.
  }
}

// A start counts as a session at most once per 12 hours.
export function countSession(record: SurveyRecord, now: number): SurveyRecord {
  const last = record.lastCountedAt === null ? NaN : Date.parse(record.lastCountedAt);
  if (!Number.isNaN(last) && now - last < SESSION_GAP_MS) return record;
  return { ...record, sessionCount: record.sessionCount + 1, lastCountedAt: new Date(now).toISOString() };
}

export const postponed = (record: SurveyRecord): SurveyRecord => ({
  ...record,
  sessionCount: POSTPONED_SESSIONS,
  lastCountedAt: null,
});

export const declined = (): SurveyRecord => ({ ...DEFAULT_RECORD, completed: true });

export const answered = (record: SurveyRecord): SurveyRecord => ({ ...record, completed: true });
