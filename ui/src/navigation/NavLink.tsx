import { IconStar, IconStarFilled } from "@tabler/icons-solidjs";
import { Show, type JSX } from "solid-js";
import { TabLink } from "../components/TabLink";
import { useFavorites } from "../favorites/favorites";
import { withLeadingSlash } from "../routes/tabPath";

interface NavLinkProps {
  label: string;
  sublabel?: string;
  path: string;
  selected: boolean;
  badge?: string;
  nested?: boolean;
  // Set on the rows of the favourites, which can be dragged.
  drag?: JSX.HTMLAttributes<HTMLDivElement>;
}

function Star(props: { label: string; path: string }) {
  const favorites = useFavorites();
  const on = () => favorites.isFavorite(props.path);
  return (
    <button
      class={`absolute right-1 rounded p-0.5 ${on() ? "text-amber-400" : "text-muted opacity-0 group-hover:opacity-100"}`}
      aria-label={on() ? `Remove ${props.label} from favorites` : `Add ${props.label} to favorites`}
      aria-pressed={on()}
      data-testid="favorite-star"
      onClick={(e) => {
        e.stopPropagation();
        favorites.toggleFavorite(props.label, props.path);
      }}
    >
      <Show when={on()} fallback={<IconStar size={13} />}>
        <IconStarFilled size={13} />
      </Show>
    </button>
  );
}

// One sidebar entry: a link to its tab path, a bar when selected, a star on hover.
export function NavLink(props: NavLinkProps) {
  return (
    <div
      class={`group relative flex items-center rounded ${props.selected ? "bg-soft/15 text-strong" : "hover:bg-soft/10"}`}
      data-selected={props.selected ? "true" : undefined}
      data-nav-item={props.label}
      {...props.drag}
    >
      <Show when={props.selected}>
        <span class="absolute top-1 bottom-1 left-0 w-0.5 rounded bg-accent" data-testid="selected-bar" />
      </Show>
      <TabLink path={withLeadingSlash(props.path)} class={`flex min-w-0 flex-1 items-center gap-1.5 py-1 pr-6 text-xs ${props.nested ? "pl-7" : "pl-5"}`}>
        <span class="truncate">{props.label}</span>
        <Show when={props.sublabel}>
          <span class="text-[10px] text-muted">{props.sublabel}</span>
        </Show>
        <Show when={props.badge}>
          <span class="ml-auto rounded bg-soft/15 px-1 text-[10px] text-muted" data-testid="favorite-key">{props.badge}</span>
        </Show>
      </TabLink>
      <Star label={props.label} path={props.path} />
    </div>
  );
}
