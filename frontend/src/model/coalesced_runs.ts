// Runs that coalesce: at most one in flight, and while it runs only the
// newest request waits; the requests it replaced are never started. A
// completed run is handed over with whether it was the newest request. A run
// may ask whether it has been overtaken (a newer request waits, or the owner
// has gone) and give up by failing.

export class CoalescedRuns<Request, Outcome> {
  private inFlight = false;
  private waiting: { id: number; request: Request } | null = null;
  private latest = 0;
  private stopped = false;

  constructor(
    private readonly run: (request: Request, overtaken: () => boolean) => Promise<Outcome>,
    private readonly done: (outcome: Outcome, newest: boolean) => void,
  ) {}

  request(request: Request): void {
    if (this.stopped) return;
    this.waiting = { id: ++this.latest, request };
    if (!this.inFlight) this.startWaiting();
  }

  // The owner has gone: answers still coming are dropped.
  stop(): void {
    this.stopped = true;
    this.waiting = null;
  }

  private startWaiting(): void {
    const next = this.waiting;
    if (!next || this.stopped) return;
    this.waiting = null;
    this.inFlight = true;
    const finished = (outcome: { value: Outcome } | null) => {
      this.inFlight = false;
      if (this.stopped) return;
      if (outcome) this.done(outcome.value, next.id === this.latest);
      this.startWaiting();
    };
    // A run that fails hands over nothing, and the next one still starts.
    this.run(next.request, () => this.stopped || this.waiting !== null).then(
      (value) => finished({ value }),
      () => finished(null),
    );
  }
}
