// Preview runs, coalesced (see coalesced_runs): one render call per item that
// has bindings, at most one run in flight, and while one is in flight only the
// newest request waits; requests it replaces are never sent. A run sends its
// calls in slices, one slice per turn of the page's script, so keystrokes are
// taken and painted between slices; its first slice, sent in the turn of the
// change that asked for it (a keystroke), is a small one, so that change is
// painted without waiting for thousands of calls. A run that a newer request
// overtakes sends no further slice and is dropped once the calls already sent
// have answered.
import type { RenameItem } from './bindings';
import { CoalescedRuns } from './coalesced_runs';
import { preview_name } from './naming_schemes';
import { next_turn } from './next_turn';
import type { NamingBindings } from './records';

// What a run reads of an item: its bindings are rendered, when it has them.
export interface PreviewItem {
  id: string;
  bindings: NamingBindings | null;
  ext: string;
}

// The calls of one run, read one by one as the run sends them: a keystroke
// with 50,000 files loaded builds no list of 50,000 jobs, nor an object a call.
export interface PreviewJobs {
  count: number;
  item: (index: number) => PreviewItem;
  // The scheme the item at `index` is rendered through.
  expression: (index: number) => string;
}

// One render call per item that has bindings, through the scheme of its kind.
export function preview_jobs(items: readonly RenameItem[], tvScheme: string, movieScheme: string): PreviewJobs {
  return {
    count: items.length,
    item: (index) => items[index],
    expression: (index) => (items[index].mediaKind === 'movie' ? movieScheme : tvScheme),
  };
}

// The jobs of a list made beforehand, each with its scheme.
export const listed_jobs = (jobs: ReadonlyArray<PreviewItem & { expression: string }>): PreviewJobs => ({
  count: jobs.length,
  item: (i) => jobs[i],
  expression: (i) => jobs[i].expression,
});

export type RunOutcome =
  // Every call rendered: the new previews by item id.
  | { ok: true; previews: Map<string, string> }
  // Some call failed: the text of the first failure to arrive.
  | { ok: false; error: string };

export type Render = (expression: string, bindings: NamingBindings) => Promise<unknown>;

export interface RunOptions {
  // Calls sent per turn at most.
  slice?: number;
  // The page's time a turn may spend sending, in milliseconds: a slice ends
  // at whichever comes first.
  sliceMs?: number;
  // The clock that time is read from.
  now?: () => number;
  // Calls sent in the turn of the request.
  firstSlice?: number;
  // Slices sent and not yet answered in full, at most: the next waits.
  inFlight?: number;
  // The same for a run asked for while another was still out: changes then
  // come faster than runs complete (keys typed), each run is overtaken
  // before it completes anyway, and typed keys go first.
  inFlightWhenOvertaking?: number;
  // Runs `next` in a later turn of the page's script.
  later?: (next: () => void) => void;
}

export class PreviewRuns {
  private readonly runs: CoalescedRuns<{ jobs: PreviewJobs; inFlight: number }, RunOutcome>;
  private readonly slice: number;
  private readonly sliceMs: number;
  private readonly now: () => number;
  private readonly firstSlice: number;
  private readonly inFlight: number;
  private readonly inFlightWhenOvertaking: number;
  private running = false;
  private readonly later: (next: () => void) => void;

  // `done` gets each completed run's outcome and whether that run was the
  // newest request (false while a newer one waits to be sent).
  constructor(
    private readonly render: Render,
    done: (outcome: RunOutcome, newest: boolean) => void,
    options: RunOptions = {},
  ) {
    // Each slice travels as one message and its answers come back in its
    // reply; every message has a cost of its own in both processes, so a
    // slice is as large as a few milliseconds of the page's time allow: a
    // fast machine sends fewer, larger ones, and a slow or busy one still
    // takes typed keys between them.
    this.slice = options.slice ?? 2000;
    this.sliceMs = options.sliceMs ?? 4;
    this.now = options.now ?? (() => performance.now());
    this.firstSlice = options.firstSlice ?? 200;
    // Answers that come faster than the page reads them queue up before
    // typed keys, which then wait behind every answer queued ahead: with
    // two slices out, the program works on one while the page sends or
    // reads the other, and a key waits behind two replies at most.
    this.inFlight = options.inFlight ?? 2;
    this.inFlightWhenOvertaking = options.inFlightWhenOvertaking ?? 1;
    this.later = options.later ?? next_turn;
    this.runs = new CoalescedRuns((r, overtaken) => {
      this.running = true;
      const run = this.run(r.jobs, r.inFlight, overtaken);
      const ended = () => {
        this.running = false;
      };
      run.then(ended, ended);
      return run;
    }, done);
  }

  request(jobs: PreviewJobs): void {
    this.runs.request({ jobs, inFlight: this.running ? this.inFlightWhenOvertaking : this.inFlight });
  }

  // The screen has closed: answers still coming are dropped.
  stop(): void {
    this.runs.stop();
  }

  // Resolves with the run's outcome; fails, handing over nothing, once
  // overtaken and the calls already sent have answered.
  private run(jobs: PreviewJobs, inFlight: number, overtaken: () => boolean): Promise<RunOutcome> {
    return new Promise((resolve, reject) => {
      const previews = new Map<string, string>();
      let error: string | null = null;
      let unanswered = 0;
      let sentAll = false;
      let dropped = false;
      const finish = () => {
        if (dropped) reject(new Error('overtaken'));
        else resolve(error === null ? { ok: true, previews } : { ok: false, error });
      };
      const settle = () => {
        if (--unanswered > 0 || !(sentAll || dropped)) return;
        finish();
      };
      // Slices out and not answered in full; the next slice waits while
      // there are as many as allowed, from `waitingAt` on.
      let slicesOut = 0;
      let waitingAt: number | null = null;
      const answeredOne = (slice: { left: number }) => {
        if (--slice.left > 0) return;
        slicesOut--;
        if (waitingAt !== null && slicesOut < inFlight) {
          const at = waitingAt;
          waitingAt = null;
          this.later(() => send(at));
        }
      };
      const send = (from: number) => {
        if (from > 0 && overtaken()) {
          dropped = true;
          if (unanswered === 0) reject(new Error('overtaken'));
          return;
        }
        const size = from === 0 ? this.firstSlice : this.slice;
        const until = from === 0 ? Infinity : this.now() + this.sliceMs;
        const slice = { left: 0 };
        const failed = (e: unknown) => {
          if (error === null) error = typeof e === 'string' ? e : String(e);
          answeredOne(slice);
          settle();
        };
        let at = from;
        for (; at < jobs.count && slice.left < size; at++) {
          if (this.now() > until) break;
          const item = jobs.item(at);
          if (item.bindings === null) continue;
          slice.left++;
          unanswered++;
          this.render(jobs.expression(at), item.bindings).then((text: unknown) => {
            previews.set(item.id, preview_name(String(text), item.ext));
            answeredOne(slice);
            settle();
          }, failed);
        }
        if (slice.left > 0) slicesOut++;
        if (at < jobs.count) {
          if (slicesOut < inFlight) this.later(() => send(at));
          else waitingAt = at;
          return;
        }
        sentAll = true;
        if (unanswered === 0) finish();
      };
      send(0);
    });
  }
}
