// Preview runs, coalesced: one render call per item that has bindings, at
// most one run in flight, and while one is in flight only the newest request
// waits; requests it replaces are never sent.
import { preview_name } from './naming_schemes';
import type { NamingBindings } from './records';

export interface PreviewJob {
  id: string;
  expression: string;
  bindings: NamingBindings;
  ext: string;
}

export type RunOutcome =
  // Every call rendered: the new previews by item id.
  | { ok: true; previews: Map<string, string> }
  // Some call failed: the text of the first failure to arrive.
  | { ok: false; error: string };

export type Render = (expression: string, bindings: NamingBindings) => Promise<unknown>;

export class PreviewRuns {
  private inFlight = false;
  private waiting: { request: number; jobs: readonly PreviewJob[] } | null = null;
  private latest = 0;
  private stopped = false;

  // `done` gets each completed run's outcome and whether that run was the
  // newest request (false while a newer one waits to be sent).
  constructor(
    private readonly render: Render,
    private readonly done: (outcome: RunOutcome, newest: boolean) => void,
  ) {}

  request(jobs: readonly PreviewJob[]): void {
    if (this.stopped) return;
    this.waiting = { request: ++this.latest, jobs };
    if (!this.inFlight) this.startWaiting();
  }

  // The screen has closed: answers still coming are dropped.
  stop(): void {
    this.stopped = true;
    this.waiting = null;
  }

  private startWaiting(): void {
    const next = this.waiting;
    if (!next || this.stopped) return;
    this.waiting = null;
    this.inFlight = true;
    this.run(next.jobs).then((outcome) => {
      this.inFlight = false;
      if (this.stopped) return;
      this.done(outcome, next.request === this.latest);
      this.startWaiting();
    });
  }

  private run(jobs: readonly PreviewJob[]): Promise<RunOutcome> {
    if (jobs.length === 0) return Promise.resolve({ ok: true, previews: new Map() });
    return new Promise((resolve) => {
      const previews = new Map<string, string>();
      let error: string | null = null;
      let left = jobs.length;
      const settle = () => {
        if (--left > 0) return;
        resolve(error === null ? { ok: true, previews } : { ok: false, error });
      };
      for (const job of jobs) {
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
    });
  }
}
