import type { CSSProperties, ReactNode } from "react";
import { X } from "lucide-react";

interface ModalFrameProps {
  heading: ReactNode;
  headingStyle?: CSSProperties;
  width?: string;
  onClose: () => void;
  footer: ReactNode;
  children: ReactNode;
  label?: string;
}

// The one frame of every dialog: a blurred backdrop that closes it when
// clicked outside the card, a header with a close cross, a scrolling body and
// a footer of buttons.
export function ModalFrame({ heading, headingStyle, width, onClose, footer, children, label }: ModalFrameProps) {
  return (
    <div className="modal-backdrop" onClick={onClose}>
      <div
        className="modal-card"
        role="dialog"
        aria-modal="true"
        aria-label={label}
        style={width ? { width } : undefined}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="modal-header">
          <h3 style={{ display: "flex", alignItems: "center", gap: 8, ...headingStyle }}>{heading}</h3>
          <button type="button" className="btn btn-icon" aria-label="Close" onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        <div className="modal-body">{children}</div>
        <div className="modal-footer">{footer}</div>
      </div>
    </div>
  );
}
