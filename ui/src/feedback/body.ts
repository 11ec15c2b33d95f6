// The text send_email carries for a feedback message.
export function feedbackBody(message: string, email: string): string {
  return `Message: ${message}\nEmail: ${email === "" ? "none" : email}`;
}
