export function NothingHere(props: { path: string; back?: boolean }) {
  return (
    <div class="flex h-full flex-col items-center justify-center gap-2" data-testid="not-found">
      <p class="text-lg text-strong">Nothing to see here.</p>
      <code class="text-sm opacity-70">{props.path}</code>
      {props.back ? <a class="text-accent" href="/">Back</a> : null}
    </div>
  );
}
