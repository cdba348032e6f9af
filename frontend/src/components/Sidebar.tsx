import type { ComponentType } from "react";
import { Activity, FolderOpen, Globe, Layers, LayoutGrid, Monitor } from "lucide-react";
import type { LabelKey } from "../texts/labels";
import { translate, type Lang } from "../texts/translate";

export type View = "all" | "apps" | "web" | "running" | "installed" | "groups";

export interface SidebarCounts {
  all: number;
  apps: number;
  web: number;
  running: number;
  installed: number;
  groups: number;
}

interface NavItem {
  view: View;
  label: LabelKey;
  icon: ComponentType<{ size?: number }>;
}

const workspaceItems: NavItem[] = [
  { view: "all", label: "navAllClones", icon: Layers },
  { view: "apps", label: "navApps", icon: Monitor },
  { view: "web", label: "navWebApps", icon: Globe },
  { view: "running", label: "navRunning", icon: Activity },
];

const exploreItems: NavItem[] = [
  { view: "installed", label: "navInstalled", icon: LayoutGrid },
  { view: "groups", label: "navGroups", icon: Layers },
];

interface SidebarProps {
  lang: Lang;
  view: View;
  counts: SidebarCounts;
  profilesRoot: string;
  onView: (view: View) => void;
  onOpenProfilesRoot: () => void;
}

export function Sidebar({ lang, view, counts, profilesRoot, onView, onOpenProfilesRoot }: SidebarProps) {
  const t = (key: LabelKey) => translate(lang, key);
  const item = ({ view: target, label, icon: Icon }: NavItem) => {
    const badgeClass = target === "running" && counts.running > 0 ? "nav-badge running" : "nav-badge";
    return (
      <button
        key={target}
        type="button"
        className={target === view ? "nav-item active" : "nav-item"}
        aria-current={target === view ? "page" : undefined}
        onClick={() => onView(target)}
      >
        <span className="nav-item-left">
          <Icon size={14} />
          <span>{t(label)}</span>
        </span>
        <span className={badgeClass}>{counts[target]}</span>
      </button>
    );
  };
  return (
    <aside className="sidebar" aria-label={t("sidebarRegion")}>
      <div className="sidebar-section-label">{t("navWorkspace")}</div>
      {workspaceItems.map(item)}
      <div className="sidebar-section-label">{t("navExplore")}</div>
      {exploreItems.map(item)}
      {profilesRoot !== "" && (
        <div className="sidebar-footer">
          <b style={{ fontSize: 11 }}>MirrovaneData</b>
          <div className="sidebar-footer-label">{profilesRoot}</div>
          <button type="button" className="btn btn-glass" onClick={onOpenProfilesRoot}>
            <FolderOpen size={12} /> {t("openFolder")}
          </button>
        </div>
      )}
    </aside>
  );
}
