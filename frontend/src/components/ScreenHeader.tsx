export function ScreenHeader({ title }: { title: string }) {
  return (
    <header className="header">
      <h1>{title}</h1>
    </header>
  );
}
