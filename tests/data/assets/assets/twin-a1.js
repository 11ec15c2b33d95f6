export default "twin";
