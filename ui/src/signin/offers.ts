import { createMemo, createSignal, type Accessor } from "solid-js";
import { AUTHENTICATION_FAILED, isCommandError } from "../command/errors";
import { getSignIn } from "../command";
import { listen } from "../ipc";
import { RESET_EVENT } from "../watch/signedIn";
import type { SignInPrompt, Offer } from "../command/wire";
export type { SignInPrompt, Offer };

export interface SignInEntry {
  context: string;
  offer: SignInPrompt;
}

// The window page's lookups, one per context; a failed lookup counts as no
// offer and is forgotten, so the next request asks again.
export function createOfferCache(lookup: (context: string) => Promise<Offer> = (context) => getSignIn({ context })) {
  const lookups = new Map<string, Promise<Offer>>();
  // Bumped whenever a lookup settles or the cache empties, for views that follow offers.
  const [version, setVersion] = createSignal(0);
  const settled = new Map<string, Offer>();
  return {
    version,
    offer(context: string): Promise<Offer> {
      const known = lookups.get(context);
      if (known) return known;
      const pending = lookup(context).then(
        (offer) => {
          if (lookups.get(context) === pending) settled.set(context, offer ?? null);
          setVersion((v) => v + 1);
          return offer ?? null;
        },
        () => {
          if (lookups.get(context) === pending) lookups.delete(context);
          setVersion((v) => v + 1);
          return null;
        },
      );
      lookups.set(context, pending);
      return pending;
    },
    // The finished lookup's offer; undefined while it runs or before it starts.
    settledOffer(context: string): Offer | undefined {
      return settled.get(context);
    },
    clear() {
      lookups.clear();
      settled.clear();
      setVersion((v) => v + 1);
    },
  };
}

type OfferCache = ReturnType<typeof createOfferCache>;

let windowOffers: OfferCache | undefined;

// The offers of this window page, emptied whenever the native state is reset.
export function signInOffers(): OfferCache {
  if (!windowOffers) {
    const cache = createOfferCache();
    void listen(RESET_EVENT, () => cache.clear());
    windowOffers = cache;
  }
  return windowOffers;
}

function errorOf(status: unknown): unknown {
  return typeof status === "object" && status !== null && "error" in status ? (status as { error: unknown }).error : status;
}

function needsSignIn(status: unknown): boolean {
  const error = errorOf(status);
  return isCommandError(error) && error.code === AUTHENTICATION_FAILED;
}

// One button per distinct sign-in, bound to the first context that offers it.
export function signInButtons(contexts: string[], offerOf: (context: string) => Offer | undefined): SignInEntry[] {
  const seen = new Set<string>();
  const out: SignInEntry[] = [];
  for (const context of contexts) {
    const offer = offerOf(context);
    if (!offer || seen.has(offer.key)) continue;
    seen.add(offer.key);
    out.push({ context, offer });
  }
  return out;
}

// The offers of the contexts whose status is a failed sign-in (code 9002).
export function signInOffersFor(statuses: Accessor<Record<string, unknown>>, cache: OfferCache = signInOffers()) {
  const failing = createMemo(() => Object.keys(statuses()).filter((c) => needsSignIn(statuses()[c])));
  const signInOf = (context: string): Offer | undefined => {
    cache.version();
    if (!failing().includes(context)) return undefined;
    void cache.offer(context);
    return cache.settledOffer(context);
  };
  const buttons = createMemo(() => signInButtons(failing(), signInOf));
  return { signInOf, buttons };
}

export function authFailureTitle(offer: Offer | undefined): string {
  return offer ? "Sign-in needed" : "Authentication failed";
}

export function authFailureReason(offer: Offer | undefined): string {
  return offer ? offer.reason : "The cluster's credential plugin couldn't get a token.";
}
