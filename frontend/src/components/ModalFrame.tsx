import { useEffect, useRef, type CSSProperties, type ReactNode, type RefObject } from "react";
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

const focusableControls = [
  "button:not([disabled])",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "a[href]",
  '[tabindex]:not([tabindex="-1"])',
].join(", ");

// While a dialog is open the keyboard stays inside it: focus starts on the
// first control of its body, Tab and Shift+Tab go round its controls, focus
// that lands outside (behind the dim layer) is brought back, and on close
// focus returns to the control that opened the dialog.
function useFocusTrap(card: RefObject<HTMLDivElement | null>) {
  useEffect(() => {
    const root = card.current;
    if (!root) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const controls = () => Array.from(root.querySelectorAll<HTMLElement>(focusableControls));
    // A dialog whose body holds no control (a question) starts on its first
    // footer button, the cancel, never on the button that acts.
    const within = (selector: string) => root.querySelector(selector)?.querySelector<HTMLElement>(focusableControls);
    const firstControl = () => within(".modal-body") ?? within(".modal-footer") ?? controls()[0] ?? root;
    firstControl().focus();

    const goRound = (event: KeyboardEvent) => {
      if (event.key !== "Tab") return;
      const list = controls();
      if (list.length === 0) {
        event.preventDefault();
        return;
      }
      const active = document.activeElement;
      const inside = active instanceof Node && root.contains(active);
      if (event.shiftKey && (!inside || active === list[0])) {
        event.preventDefault();
        list[list.length - 1].focus();
      } else if (!event.shiftKey && (!inside || active === list[list.length - 1])) {
        event.preventDefault();
        list[0].focus();
      }
    };
    const bringBack = (event: FocusEvent) => {
      if (event.target instanceof Node && !root.contains(event.target)) firstControl().focus();
    };
    document.addEventListener("keydown", goRound, true);
    document.addEventListener("focusin", bringBack);
    return () => {
      document.removeEventListener("keydown", goRound, true);
      document.removeEventListener("focusin", bringBack);
      if (opener?.isConnected) opener.focus();
    };
  }, [card]);
}

// The one frame of every dialog: a blurred backdrop that closes it when
// clicked outside the card, a header with a close cross, a scrolling body and
// a footer of buttons.
export function ModalFrame({ heading, headingStyle, width, onClose, footer, children, label }: ModalFrameProps) {
  const card = useRef<HTMLDivElement>(null);
  useFocusTrap(card);
  return (
    <div className="modal-backdrop" onClick={onClose}>
      <div
        ref={card}
        className="modal-card"
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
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
