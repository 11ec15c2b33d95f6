import { checkSurveyInit } from "../command";
import { systemClock, type Clock } from "../updates/clock";
import {
  countSession,
  postponed,
  PROMPT_AT_SESSIONS,
  readSurvey,
  SURVEY_DELAY_MS,
  SURVEY_ID,
  writeSurvey,
  type RecordStorage,
  type SurveyRecord,
} from "./record";

interface SurveyStart {
  storage: RecordStorage;
  onPrompt: () => void;
  clock?: Clock;
  surveyId?: string;
}

// Moves the record on by its rule.
export function updateSurvey(storage: RecordStorage, change: (r: SurveyRecord) => SurveyRecord, surveyId = SURVEY_ID) {
  writeSurvey(storage, change(readSurvey(storage, surveyId)), surveyId);
}

// Counts this start and, once enough sessions have passed, asks the service
// 3 minutes in whether the survey is open. Returns the cancel.
export function startSurvey(options: SurveyStart): () => void {
  const clock = options.clock ?? systemClock;
  const surveyId = options.surveyId ?? SURVEY_ID;
  const record = readSurvey(options.storage, surveyId);
  if (record.completed) return () => {};
  const counted = countSession(record, clock.now());
  if (counted !== record) writeSurvey(options.storage, counted, surveyId);
  if (counted.sessionCount < PROMPT_AT_SESSIONS) return () => {};
  let cancelled = false;
  const timer = clock.setTimeout(async () => {
    let open = false;
    try {
      open = (await checkSurveyInit({ surveyId })) === true;
    } catch (e) {
      console.error("check_survey_init failed", e);
    }
    if (cancelled) return;
    if (open) options.onPrompt();
    else updateSurvey(options.storage, postponed, surveyId);
  }, SURVEY_DELAY_MS);
  return () => {
    cancelled = true;
    clock.clearTimeout(timer);
  };
}
