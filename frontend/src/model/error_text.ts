// The text of a rejected command call. The program's commands always reject
// with a plain text; anything else (a script error) is shown by its message.
export function error_text(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}
