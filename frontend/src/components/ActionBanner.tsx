import { CircleAlert, CircleCheck, LoaderCircle, X } from "lucide-react";
import type { Banner } from "../operations/useOperationRunner";

interface ActionBannerProps {
  banner: Banner | null;
  onDismiss: () => void;
}

function StatusIcon({ status }: { status: Banner["status"] }) {
  if (status === "running") return <LoaderCircle size={18} className="spin" color="#38bdf8" />;
  if (status === "success") return <CircleCheck size={18} color="#34d399" />;
  return <CircleAlert size={18} color="#f87171" />;
}

// A failure is announced at once, progress and success politely. A new
// element for each status, as a live region whose role changes in place is
// not announced again.
export function ActionBanner({ banner, onDismiss }: ActionBannerProps) {
  if (!banner) return null;
  return (
    <div key={banner.status} className={`action-banner ${banner.status}`} role={banner.status === "error" ? "alert" : "status"}>
      <div className="action-banner-main">
        <StatusIcon status={banner.status} />
        <div style={{ minWidth: 0 }}>
          <div className="action-banner-title">{banner.title}</div>
          <div className="action-banner-step">{banner.stepText}</div>
        </div>
      </div>
      <div className="action-banner-meta">
        {banner.durationMs !== undefined && <span>{banner.durationMs} ms</span>}
        <span>{banner.timestamp}</span>
        {banner.status !== "running" && (
          <button type="button" className="btn btn-icon" aria-label="Close banner" onClick={onDismiss}>
            <X size={14} />
          </button>
        )}
      </div>
    </div>
  );
}
