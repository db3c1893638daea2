// Preview runs, coalesced (see coalesced_runs): one render call per item that
// has bindings, at most one run in flight, and while one is in flight only the
// newest request waits; requests it replaces are never sent. A run sends its calls in slices,
// one slice per turn of the page's script, so keystrokes are taken between
// slices; a run that a newer request overtakes sends no further slice and is
// dropped once the calls already sent have answered.
import type { RenameItem } from './bindings';
import { CoalescedRuns } from './coalesced_runs';
import { preview_name } from './naming_schemes';
import type { NamingBindings } from './records';

export interface PreviewJob {
  id: string;
  expression: string;
  bindings: NamingBindings;
  ext: string;
}

// One render call per item that has bindings, through the scheme of its kind.
export function preview_jobs(items: readonly RenameItem[], tvScheme: string, movieScheme: string): PreviewJob[] {
  const jobs: PreviewJob[] = [];
  for (const item of items)
    if (item.bindings)
      jobs.push({
        id: item.id,
        expression: item.mediaKind === 'movie' ? movieScheme : tvScheme,
        bindings: item.bindings,
        ext: item.ext,
      });
  return jobs;
}

export type RunOutcome =
  // Every call rendered: the new previews by item id.
  | { ok: true; previews: Map<string, string> }
  // Some call failed: the text of the first failure to arrive.
  | { ok: false; error: string };

export type Render = (expression: string, bindings: NamingBindings) => Promise<unknown>;

export interface RunOptions {
  // Calls sent per turn.
  slice?: number;
  // Runs `next` in a later turn of the page's script.
  later?: (next: () => void) => void;
}

// A zero-delay task: unlike a timer, not clamped to 4 ms when repeated.
function next_turn(next: () => void): void {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    next();
  };
  channel.port2.postMessage(null);
}

export class PreviewRuns {
  private readonly runs: CoalescedRuns<readonly PreviewJob[], RunOutcome>;
  private readonly slice: number;
  private readonly later: (next: () => void) => void;

  // `done` gets each completed run's outcome and whether that run was the
  // newest request (false while a newer one waits to be sent).
  constructor(
    private readonly render: Render,
    done: (outcome: RunOutcome, newest: boolean) => void,
    options: RunOptions = {},
  ) {
    this.slice = options.slice ?? 500;
    this.later = options.later ?? next_turn;
    this.runs = new CoalescedRuns((jobs, overtaken) => this.run(jobs, overtaken), done);
  }

  request(jobs: readonly PreviewJob[]): void {
    this.runs.request(jobs);
  }

  // The screen has closed: answers still coming are dropped.
  stop(): void {
    this.runs.stop();
  }

  // Resolves with the run's outcome; fails, handing over nothing, once
  // overtaken and the calls already sent have answered.
  private run(jobs: readonly PreviewJob[], overtaken: () => boolean): Promise<RunOutcome> {
    if (jobs.length === 0) return Promise.resolve({ ok: true, previews: new Map() });
    return new Promise((resolve, reject) => {
      const previews = new Map<string, string>();
      let error: string | null = null;
      let unanswered = 0;
      let sentAll = false;
      let dropped = false;
      const settle = () => {
        if (--unanswered > 0 || !(sentAll || dropped)) return;
        if (dropped) reject(new Error('overtaken'));
        else resolve(error === null ? { ok: true, previews } : { ok: false, error });
      };
      const send = (from: number) => {
        if (from > 0 && overtaken()) {
          dropped = true;
          if (unanswered === 0) reject(new Error('overtaken'));
          return;
        }
        const to = Math.min(jobs.length, from + this.slice);
        for (let i = from; i < to; i++) {
          const job = jobs[i];
          unanswered++;
          this.render(job.expression, job.bindings).then(
            (text) => {
              previews.set(job.id, preview_name(String(text), job.ext));
              settle();
            },
            (e) => {
              if (error === null) error = typeof e === 'string' ? e : String(e);
              settle();
            },
          );
        }
        if (to < jobs.length) this.later(() => send(to));
        else sentAll = true;
      };
      send(0);
    });
  }
}
