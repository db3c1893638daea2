// The panel of a screen that has no content yet.
export function EmptyScreen() {
  return <div className="screen-empty" />;
}
