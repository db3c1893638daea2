// Plural endings of the page's texts: the ending is left out when the count
// before it is 1.

export function plural_ending(count: number, ending = 's'): string {
  return count === 1 ? '' : ending;
}

// "3 files", "1 file", "0 files".
export function plural(count: number, word: string, ending = 's'): string {
  return `${count} ${word}${plural_ending(count, ending)}`;
}
