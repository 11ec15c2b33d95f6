// The entries of the filter box's help: each a label and an example query.
interface FilterHelpEntry {
  label: string;
  example: string;
}

export const filterHelp: readonly FilterHelpEntry[] = [
  { label: "AND", example: "worker webapp" },
  { label: "OR", example: "worker | webapp" },
  { label: "NOT", example: "!completed" },
  { label: "*", example: "kube*exporter" },
  { label: '""', example: '"job completed"' },
  { label: "/ /", example: "/^api-\\d+$/" },
  { label: "( )", example: "(worker | webapp) !completed" },
];
