// Plain text to the system clipboard through the web view.

// Whether the clipboard took the text; a refusal is an answer, not a throw.
export async function write_clipboard(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}
